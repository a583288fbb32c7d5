package main

import "time"

// The library's clock starts with it; the caller relates it to its own through vw_now_ns.
var start = time.Now()

func sinceStart() time.Duration { return time.Since(start) }
