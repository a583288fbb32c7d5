package main

import (
	"errors"
	"flag"
	"fmt"
	"io"
	"net"
	"strconv"
	"strings"
)

const usage = `usage: vandrel-meet --listen ADDR:PORT --turn URI [--turn URI...] --turn-secret-file FILE
                    [--tls-cert FILE --tls-key FILE] [--shard LETTER]
The game's meeting service: pairs two players by a short code over WebSocket and passes their
connection offers between them, with TURN credentials for both.
  --listen ADDR:PORT       where to take WebSocket connections (ws://, or wss:// with TLS)
  --turn URI               a TURN server, turn:HOST:PORT or turns:HOST:PORT, with
                           ?transport=udp or tcp if need be; again for each one
  --turn-secret-file FILE  the secret shared with the TURN servers (use-auth-secret)
  --tls-cert FILE          a certificate chain in PEM, for wss://
  --tls-key FILE           its private key in PEM
  --shard LETTER           the first letter of this instance's codes (default A); each
                           instance behind one name has a letter of its own
  --help                   print this text
  --version                print the version
`

var (
	errHelp    = errors.New("help")
	errVersion = errors.New("version")
)

const defaultShard = "A"

type options struct {
	listen         string
	turn           []string
	turnSecretFile string
	tlsCert        string
	tlsKey         string
	shard          string
}

type turnList struct{ uris *[]string }

func (l turnList) String() string { return "" }
func (l turnList) Set(uri string) error {
	if err := checkTurnURI(uri); err != nil {
		return err
	}
	*l.uris = append(*l.uris, uri)
	return nil
}

func parseOptions(args []string) (options, error) {
	opts := options{shard: defaultShard}
	flags := flag.NewFlagSet("vandrel-meet", flag.ContinueOnError)
	flags.SetOutput(io.Discard)
	flags.Usage = func() {}
	help := flags.Bool("help", false, "")
	showVersion := flags.Bool("version", false, "")
	flags.StringVar(&opts.listen, "listen", "", "")
	flags.Var(turnList{&opts.turn}, "turn", "")
	flags.StringVar(&opts.turnSecretFile, "turn-secret-file", "", "")
	flags.StringVar(&opts.tlsCert, "tls-cert", "", "")
	flags.StringVar(&opts.tlsKey, "tls-key", "", "")
	flags.StringVar(&opts.shard, "shard", defaultShard, "")
	if err := flags.Parse(args); err != nil {
		if errors.Is(err, flag.ErrHelp) {
			return opts, errHelp
		}
		return opts, plainFlagError(err)
	}
	switch {
	case *help:
		return opts, errHelp
	case *showVersion:
		return opts, errVersion
	case flags.NArg() > 0:
		return opts, fmt.Errorf("unexpected argument %q", flags.Arg(0))
	}
	return opts, opts.check()
}

func (o *options) check() error {
	switch {
	case o.listen == "":
		return errors.New("--listen ADDR:PORT is needed")
	case len(o.turn) == 0:
		return errors.New("--turn URI is needed, once for each TURN server")
	case o.turnSecretFile == "":
		return errors.New("--turn-secret-file FILE is needed")
	case (o.tlsCert == "") != (o.tlsKey == ""):
		return errors.New("--tls-cert and --tls-key go together")
	case !validShard(o.shard):
		return fmt.Errorf("--shard %q: one capital letter of %s", o.shard, shardLetters())
	}
	_, port, err := net.SplitHostPort(o.listen)
	if err != nil {
		return fmt.Errorf("--listen %q: not ADDR:PORT", o.listen)
	}
	if n, err := strconv.Atoi(port); err != nil || n < 0 || n > 65535 {
		return fmt.Errorf("--listen %q: the port is 0 to 65535", o.listen)
	}
	return nil
}

// plainFlagError words the flag package's complaints in the options' own double-dash form.
func plainFlagError(err error) error {
	text := err.Error()
	if name, found := cutPrefix(text, "flag provided but not defined: -"); found {
		return fmt.Errorf("unknown option --%s", name)
	}
	if name, found := cutPrefix(text, "flag needs an argument: -"); found {
		return fmt.Errorf("--%s needs a value", name)
	}
	if _, reason, found := strings.Cut(text, ": "); found && strings.HasPrefix(text, "invalid value ") {
		return errors.New(reason)
	}
	return err
}

func cutPrefix(s, prefix string) (string, bool) {
	if !strings.HasPrefix(s, prefix) {
		return s, false
	}
	return strings.TrimPrefix(s, prefix), true
}
