package main

import (
	"strings"
	"testing"
)

func TestCodesAreTheShardAndRandomSymbols(t *testing.T) {
	seen := map[string]bool{}
	for i := 0; i < 1000; i++ {
		code, err := newCode("K")
		if err != nil {
			t.Fatal(err)
		}
		shown := showCode(code)
		if len(shown) != 7 || shown[0] != 'K' || shown[3] != '-' {
			t.Fatalf("code %q", shown)
		}
		if back, err := normalCode(strings.ToLower(shown)); err != nil || back != code {
			t.Fatalf("%q read back as %q, %v", shown, back, err)
		}
		seen[code] = true
	}
	// 1000 draws among 11.8 million codes: a repeat at all is a one in 25 chance.
	if len(seen) < 998 {
		t.Fatalf("only %d different codes in 1000", len(seen))
	}
}

func TestNoLookAlikes(t *testing.T) {
	for _, c := range "0O1IL5S8BZ" {
		if strings.ContainsRune(codeAlphabet, c) {
			t.Errorf("%c is in the alphabet", c)
		}
	}
	if len(codeAlphabet) != 26 {
		t.Errorf("%d symbols", len(codeAlphabet))
	}
}

func TestTypedCodes(t *testing.T) {
	for typed, want := range map[string]string{
		"K7Q-42X":      "K7Q42X",
		"k7q 42x":      "K7Q42X",
		" K7Q42X ":     "K7Q42X",
		"K7Q-42":       "",
		"K7Q-42XX":     "",
		"K7Q-O2X":      "",
		"77Q-42X":      "",
		"K7Q-42\u00e9": "",
	} {
		got, err := normalCode(typed)
		if got != want || (err == nil) != (want != "") {
			t.Errorf("%q: %q %v", typed, got, err)
		}
	}
}
