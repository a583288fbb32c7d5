package main

import (
	"crypto/rand"
	"errors"
	"math/big"
	"strings"
)

// The symbols of a code: digits and capitals without the look-alikes (0 and O; 1, I and L; the
// Z of 2; 5 and S; 8 and B), so that a code read off one screen and typed on another, or read
// aloud, comes through. 26 symbols: five random ones make 11.8 million codes a shard.
const codeAlphabet = "234679ACDEFGHJKMNPQRTUVWXY"

// A code is the instance's shard letter and this many random symbols, shown as "K7Q-42X".
const codeRandomSymbols = 5

// Where the dash goes when a code is shown: after the shard letter and two symbols.
const codeDashAt = 3

var errCodeShape = errors.New("a code is six letters and digits, such as K7Q-42X")

// validShard says whether an instance may name itself by the letter: the first symbol of its
// codes, so a letter of the alphabet above.
func validShard(shard string) bool {
	return len(shard) == 1 && strings.Contains(codeAlphabet, shard) && shard[0] >= 'A'
}

// newCode draws a code for the shard from the system's random source, each symbol uniformly.
func newCode(shard string) (string, error) {
	var b strings.Builder
	b.WriteString(shard)
	limit := big.NewInt(int64(len(codeAlphabet)))
	for i := 0; i < codeRandomSymbols; i++ {
		n, err := rand.Int(rand.Reader, limit)
		if err != nil {
			return "", err
		}
		b.WriteByte(codeAlphabet[n.Int64()])
	}
	return b.String(), nil
}

// showCode puts in the dash that makes a code easy to read aloud.
func showCode(code string) string {
	return code[:codeDashAt] + "-" + code[codeDashAt:]
}

// normalCode reads a code as a player may type it: any case, with or without the dash and
// spaces. What comes back is the code as the registry keeps it.
func normalCode(typed string) (string, error) {
	var b strings.Builder
	for _, r := range strings.ToUpper(typed) {
		switch {
		case r == '-' || r == ' ':
			continue
		case r < 128 && strings.ContainsRune(codeAlphabet, r):
			b.WriteRune(r)
		default:
			return "", errCodeShape
		}
		if b.Len() > 1+codeRandomSymbols {
			return "", errCodeShape
		}
	}
	if b.Len() != 1+codeRandomSymbols || !validShard(b.String()[:1]) {
		return "", errCodeShape
	}
	return b.String(), nil
}

// shardLetters lists the letters an instance may take.
func shardLetters() string {
	return strings.TrimLeft(codeAlphabet, "0123456789")
}
