package main

import "golang.org/x/sys/unix"

// An eventfd, readable while raised. Only the library reads it, to lower it.
type waker struct {
	fd     int
	raised bool
	closed bool
}

func newWaker() (*waker, error) {
	fd, err := unix.Eventfd(0, unix.EFD_NONBLOCK|unix.EFD_CLOEXEC)
	if err != nil {
		return nil, err
	}
	return &waker{fd: fd}, nil
}

func (w *waker) handle() uintptr { return uintptr(w.fd) }

func (w *waker) set(raised bool) {
	if w.closed || raised == w.raised {
		return
	}
	var buf [8]byte
	if raised {
		buf[0] = 1
		_, _ = unix.Write(w.fd, buf[:])
	} else {
		_, _ = unix.Read(w.fd, buf[:])
	}
	w.raised = raised
}

func (w *waker) close() {
	if !w.closed {
		w.closed = true
		unix.Close(w.fd)
	}
}
