"""What the kernel counts for each thread of a process, and for a tree of processes, read from
/proc."""

import os
from dataclasses import dataclass


@dataclass(frozen=True)
class Thread:
    name: str
    switches: int  # context switches: each a time it stopped running, to sleep or pushed off
    cpu_ns: int  # CPU time, from the scheduler's own account
    voluntary: int = 0  # of the switches, those where it went to sleep: its wake-ups


UNSEEN = Thread("", 0, 0)  # a thread in an earlier reading that started after it


def threads(pid):
    """{thread id: Thread} of every live thread of pid, so far."""
    found = {}
    task_dir = f"/proc/{pid}/task"
    for task in os.listdir(task_dir):
        try:
            with open(f"{task_dir}/{task}/comm") as f:
                name = f.read().strip()
            with open(f"{task_dir}/{task}/status") as f:
                counts = {line.split(":")[0]: int(line.split()[1]) for line in f
                          if line.startswith(("voluntary_ctxt", "nonvoluntary_ctxt"))}
            with open(f"{task_dir}/{task}/schedstat") as f:
                cpu_ns = int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            continue  # the thread ended while it was read
        found[int(task)] = Thread(name, sum(counts.values()), cpu_ns,
                                  counts["voluntary_ctxt_switches"])
    return found


def cpu_ns(pid):
    """CPU time of every live thread of pid so far, in ns."""
    return sum(t.cpu_ns for t in threads(pid).values())


@dataclass(frozen=True)
class Memory:
    peak_kib: int  # the high-water mark of its resident memory
    private_kib: int  # Private_Clean + Private_Dirty: the pages no other process maps


def memory(pid):
    """pid's memory so far. The peak is the kernel's mark for the program itself: the resource
    usage's maximum would count the pages of the interpreter that started it, before its exec."""
    with open(f"/proc/{pid}/status") as f:
        peak = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
    with open(f"/proc/{pid}/smaps_rollup") as f:
        private = sum(int(line.split()[1]) for line in f
                      if line.startswith(("Private_Clean:", "Private_Dirty:")))
    return Memory(peak, private)


def descendants(pid):
    """pid and every process below it, from /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parents.setdefault(int(f.read().rsplit(")", 1)[1].split()[1]), []).append(
                        int(entry))
            except OSError:
                pass
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(parents.get(current, []))
    return found


def tree_cpu_by_process(pid):
    """{process id: user and system CPU in ns} of a process tree."""
    found = {}
    for each in descendants(pid):
        try:
            with open(f"/proc/{each}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        found[each] = (int(fields[11]) + int(fields[12])) * 1e9 / os.sysconf("SC_CLK_TCK")
    return found


def tree_cpu_ns(pid):
    """User and system CPU of a process tree, in ns."""
    return sum(tree_cpu_by_process(pid).values())


def pss_kib(pid):
    """The proportional set of a process: each page shared by n processes counted 1/n."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            return sum(int(line.split()[1]) for line in f if line.startswith("Pss:"))
    except OSError:
        return 0
