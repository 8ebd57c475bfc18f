// The spooler side of one print job, run in a child process of its own
// (SpoolerPrinter forks it), through the spooler's library, libcups. It
// finds the spooler as every CUPS client does (CUPS_SERVER, client.conf,
// the local default) and never asks anyone for a password.
//
// It says two words on `words_fd`, each one byte: 0 once the job is created
// and its raw document begun, then 0 once the document ended at the end of
// `data_fd` has been taken. Any other byte is the failure code that ends
// it: "Device unavailable" (no spooler, no such queue, no default, not
// allowed), "Device timeout" (the queue is stopped or refuses jobs),
// "Device fault" (the spooler failed the job). SIGTERM or SIGHUP, or the
// program's end, cancels the job and ends it without a word.
#pragma once

#include <string>

#include <sys/types.h>

namespace platform {

// `parent`: the program's process, whose end stops the job too.
[[noreturn]] void run_spooler_job(const std::string& queue, int data_fd, int words_fd, pid_t parent) noexcept;

}  // namespace platform
