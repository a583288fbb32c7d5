package main

import "golang.org/x/sys/windows"

// A manual-reset event, signalled while raised.
type waker struct {
	event  windows.Handle
	raised bool
	closed bool
}

func newWaker() (*waker, error) {
	event, err := windows.CreateEvent(nil, 1, 0, nil)
	if err != nil {
		return nil, err
	}
	return &waker{event: event}, nil
}

func (w *waker) handle() uintptr { return uintptr(w.event) }

func (w *waker) set(raised bool) {
	if w.closed || raised == w.raised {
		return
	}
	if raised {
		_ = windows.SetEvent(w.event)
	} else {
		_ = windows.ResetEvent(w.event)
	}
	w.raised = raised
}

func (w *waker) close() {
	if !w.closed {
		w.closed = true
		windows.CloseHandle(w.event)
	}
}
