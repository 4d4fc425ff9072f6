#!/usr/bin/env python3
"""Runs a command and writes its peak virtual memory (VmPeak) and peak resident set (VmHWM), in kB,
to a file, as "<VmPeak> <VmHWM>". Both are read from /proc/<pid>/status as the command exits: it is
traced only so that the kernel stops it there, while its memory can still be read (once it has
exited, its figures are gone). The command's own exit status is passed on.
Usage: python3 bench/peak_memory.py <figures file> <command> [arguments...]"""
import ctypes
import os
import signal
import sys

PTRACE_TRACEME = 0
PTRACE_CONT = 7
PTRACE_SETOPTIONS = 0x4200
PTRACE_O_TRACEEXIT = 0x40
PTRACE_EVENT_EXIT = 6

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long


def ptrace(request, pid, data):
    if libc.ptrace(request, pid, None, data) == -1:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error))


def peaks(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            fields[name] = value.split()[0] if value.split() else ""
    return fields.get("VmPeak", "0"), fields.get("VmHWM", "0")


def main():
    figures_path, command = sys.argv[1], sys.argv[2:]
    pid = os.fork()
    if pid == 0:
        try:
            ptrace(PTRACE_TRACEME, 0, None)
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    # The child stops with SIGTRAP once its program has been loaded.
    _, status = os.waitpid(pid, 0)
    if not os.WIFSTOPPED(status):
        return 127
    ptrace(PTRACE_SETOPTIONS, pid, PTRACE_O_TRACEEXIT)
    ptrace(PTRACE_CONT, pid, 0)
    figures = ("0", "0")
    while True:
        _, status = os.waitpid(pid, 0)
        if os.WIFEXITED(status):
            code = os.WEXITSTATUS(status)
            break
        if os.WIFSIGNALED(status):
            code = 128 + os.WTERMSIG(status)
            break
        passed_on = os.WSTOPSIG(status)
        if passed_on == signal.SIGTRAP and status >> 16 == PTRACE_EVENT_EXIT:
            figures = peaks(pid)
            passed_on = 0
        ptrace(PTRACE_CONT, pid, passed_on)
    with open(figures_path, "w") as out:
        out.write(f"{figures[0]} {figures[1]}\n")
    return code


if __name__ == "__main__":
    sys.exit(main())
