// Starting the command interpreter. CreateProcessW reports a program that
// cannot be started as its own failure, so a missing or unusable
// interpreter comes back as an error and never as a child that ends at once.
#include "windows/process_interpreter.h"

#include <windows.h>

#include <cerrno>
#include <cwctype>
#include <utility>
#include <vector>

#include "console/termination.h"
#include "windows/api_path.h"
#include "windows/bundled_programs.h"
#include "windows/console_control.h"
#include "windows/environment.h"
#include "windows/owned_handle.h"
#include "windows/printer.h"
#include "windows/wide_text.h"

namespace platform {

namespace {

// How long the interpreter's job may take to end once it is made to.
constexpr DWORD end_wait_ms = 1000;

// The errno-like reason of a start that failed: lack of memory, or not to
// be had at all.
int start_error(DWORD error) {
  switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_PAGEFILE_QUOTA:
      return ENOMEM;
    default:
      return ENOENT;
  }
}

// Whether an environment entry is the variable `name` (upper case ASCII),
// the name compared as Windows compares it, regardless of case.
bool entry_names(std::wstring_view entry, std::wstring_view name) {
  if (entry.size() <= name.size() || entry[name.size()] != L'=') return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::towupper(entry[i]) != name[i]) return false;
  return true;
}

// The program's environment block, entry by entry.
class EnvironmentStrings {
 public:
  EnvironmentStrings() : block_(GetEnvironmentStringsW()) {}
  ~EnvironmentStrings() {
    if (block_ != nullptr) FreeEnvironmentStringsW(block_);
  }
  EnvironmentStrings(const EnvironmentStrings&) = delete;
  EnvironmentStrings& operator=(const EnvironmentStrings&) = delete;

  template <typename Each>
  void for_each(Each each) const {
    for (const wchar_t* entry = block_; entry != nullptr && *entry != L'\0';
         entry += std::wcslen(entry) + 1)
      each(std::wstring_view(entry));
  }

 private:
  wchar_t* block_;
};

const std::wstring handle_variable = to_wide(printer_handle_variable);

// The program's environment for the interpreter: ZURORA_PRINTER_HANDLE
// names the handed channel, and is left out when none is handed, so that an
// inherited value can never point at another handle.
std::wstring child_environment(HANDLE printer) {
  std::wstring block;
  EnvironmentStrings().for_each([&](std::wstring_view entry) {
    if (entry_names(entry, handle_variable)) return;
    block += entry;
    block += L'\0';
  });
  if (printer != nullptr) {
    block += handle_variable + L"=" + std::to_wstring(reinterpret_cast<std::uintptr_t>(printer));
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  return block + L'\0';
}

// The interpreter's standard handles, inheritable copies made for it and
// closed once it has its own.
class StandardHandles {
 public:
  explicit StandardHandles(const std::optional<std::string>& output) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    input_.reset(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr));
    if (output) {
      output_.reset(CreateFileW(api_path(*output).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      error_ = copy(output_.get());
    } else {
      output_ = copy(GetStdHandle(STD_OUTPUT_HANDLE));
      error_ = copy(GetStdHandle(STD_ERROR_HANDLE));
    }
  }
  HANDLE input() const { return input_.get(); }
  HANDLE output() const { return output_.get(); }
  HANDLE error() const { return error_.get(); }
  void close() {
    input_.reset();
    output_.reset();
    error_.reset();
  }

 private:
  static OwnedHandle copy(HANDLE handle) {
    HANDLE copied = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copied, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
      return OwnedHandle();
    return OwnedHandle(copied);
  }

  OwnedHandle input_, output_, error_;
};

// Exactly these handles are inherited, not every inheritable one the
// program may hold. Where the list cannot be made, inheritance falls back
// to every inheritable handle, of which the program keeps no other.
class InheritedList {
 public:
  explicit InheritedList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    std::erase_if(handles_, [](HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; });
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list);
      return;
    }
    list_ = list;
  }
  ~InheritedList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  InheritedList(const InheritedList&) = delete;
  InheritedList& operator=(const InheritedList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return handles_.empty() ? nullptr : list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The printer channel, lent for the run and taken back after it.
class PrinterLent {
 public:
  explicit PrinterLent(PrinterChannel* printer)
      : printer_(printer), handle_(printer ? printer->lend() : nullptr) {}
  ~PrinterLent() {
    if (printer_) printer_->take_back();
  }
  PrinterLent(const PrinterLent&) = delete;
  PrinterLent& operator=(const PrinterLent&) = delete;
  HANDLE handle() const { return handle_; }

 private:
  PrinterChannel* printer_;
  HANDLE handle_;
};

// The interpreter's Ctrl-C and Ctrl-Break are its own while it runs.
class InterpreterRunning {
 public:
  InterpreterRunning() { control::set_interpreter_running(true); }
  ~InterpreterRunning() { control::set_interpreter_running(false); }
  InterpreterRunning(const InterpreterRunning&) = delete;
  InterpreterRunning& operator=(const InterpreterRunning&) = delete;
};

// The interpreter and the job object that holds it and all it starts.
// When the interpreter has ended, and on every way out, whatever is left in
// the job is ended. Without a job (the program's own job may refuse one
// inside it) only the interpreter itself can be ended.
class Job {
 public:
  Job() : job_(CreateJobObjectW(nullptr, nullptr)) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job_ && !SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits,
                                         sizeof limits))
      job_.reset();
  }
  ~Job() { end(); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  void adopt(HANDLE process) {
    process_.reset(process);
    if (job_ && !AssignProcessToJobObject(job_.get(), process)) job_.reset();
  }
  HANDLE process() const { return process_.get(); }
  void end() noexcept {
    if (job_) {
      TerminateJobObject(job_.get(), 1);
    } else if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.get(), 1);
    }
    if (process_) WaitForSingleObject(process_.get(), end_wait_ms);
    job_.reset();
  }

 private:
  OwnedHandle job_;
  OwnedHandle process_;
};

}  // namespace

ProcessInterpreter::ProcessInterpreter(std::string fallback, std::optional<std::string> output)
    : fallback_(std::move(fallback)), output_(std::move(output)) {}

console::RunOutcome ProcessInterpreter::run(std::string_view command_line, bool hand_printer) {
  const std::optional<std::string> comspec = comspec_from_environment();
  const std::optional<std::string> found = comspec ? comspec_program(*comspec) : fallback_;
  console::RunOutcome outcome;
  const auto not_started = [&outcome](DWORD error) {
    outcome.end = console::RunOutcome::End::not_started;
    outcome.error = start_error(error);
    return outcome;
  };
  if (!found) return not_started(ERROR_FILE_NOT_FOUND);
  const std::string& program = *found;
  outcome.bundled = program == fallback_ || same_file(program, fallback_);

  // Only a print command's copy gets the printer.
  const PrinterLent printer(hand_printer ? printer_ : nullptr);
  StandardHandles standard(output_);
  if (!standard.input()) return not_started(GetLastError());
  const InheritedList inherited(
      {standard.input(), standard.output(), standard.error(), printer.handle()});

  const std::wstring application = to_wide(program);
  std::wstring line = L"\"" + application + L"\" /C " + to_wide(command_line);
  std::wstring environment = child_environment(printer.handle());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = standard.input();
  startup.StartupInfo.hStdOutput = standard.output();
  startup.StartupInfo.hStdError = standard.error();
  startup.lpAttributeList = inherited.get();
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  if (startup.lpAttributeList != nullptr) flags |= EXTENDED_STARTUPINFO_PRESENT;

  Job job;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                      environment.data(), nullptr, &startup.StartupInfo, &started))
    return not_started(GetLastError());
  const OwnedHandle thread(started.hThread);
  // In the job before it runs a single instruction, so that all it starts
  // is in the job too.
  job.adopt(started.hProcess);
  standard.close();
  const InterpreterRunning running;
  ResumeThread(thread.get());

  for (;;) {
    const HANDLE waits[2] = {job.process(), control::wake_event()};
    const DWORD result =
        WaitForMultipleObjects(waits[1] != nullptr ? 2 : 1, waits, FALSE, INFINITE);
    if (result == WAIT_OBJECT_0) break;
    if (result != WAIT_OBJECT_0 + 1) break;
    // A close of the console: the job ends with the program.
    console::check_requests();
  }
  DWORD status = 1;
  if (!GetExitCodeProcess(job.process(), &status) || status == STILL_ACTIVE) status = 1;
  job.end();
  outcome.end = status == 0 ? console::RunOutcome::End::completed : console::RunOutcome::End::failed;
  // A Ctrl-C the sysop typed during the run cuts its work short, whatever
  // status it ended with: a program the system's handler ends may say 0
  // (wine's does), and an interpreter that stops a copy may too. The
  // status the system's handler gives counts too, in case the program's
  // own handler is called only after the interpreter has ended.
  outcome.interrupted =
      control::interpreter_interrupted() || status == static_cast<DWORD>(STATUS_CONTROL_C_EXIT);
  // Only the bundled interpreter's status is known to say so.
  outcome.printer_failed =
      outcome.bundled && hand_printer && status == console::printer_failed_status;
  return outcome;
}

std::optional<std::string> comspec_program(std::string comspec) {
  std::erase(comspec, '"');
  if (comspec.empty() || comspec.find_first_of("\\/:") != std::string::npos) return comspec;
  const std::wstring name = to_wide(comspec);
  // SearchPathW looks in exactly the folders it is given (never in its
  // default order, which begins with the working directory), adding .exe
  // to a name without an extension.
  const auto search = [&name](const std::wstring& folders) -> std::optional<std::string> {
    if (folders.empty()) return std::nullopt;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD size = SearchPathW(folders.c_str(), name.c_str(), L".exe",
                                     static_cast<DWORD>(path.size()), path.data(), nullptr);
      if (size == 0) return std::nullopt;
      if (size < path.size()) {
        path.resize(size);
        return to_utf8(path);
      }
      path.resize(size);
    }
  };
  if (auto beside = search(to_wide(bundled_program_path("")))) return beside;
  return search(to_wide(environment_variable("PATH").value_or("")));
}

std::optional<std::string> comspec_from_environment() {
  std::optional<std::string> found;
  EnvironmentStrings().for_each([&found](std::wstring_view entry) {
    if (!found && entry_names(entry, L"COMSPEC")) found = to_utf8(entry.substr(8));
  });
  return found;
}

bool same_file(const std::string& a, const std::string& b) {
  const auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    const OwnedHandle file(CreateFileW(api_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                       nullptr));
    return file && GetFileInformationByHandle(file.get(), &info);
  };
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return identity(a, x) && identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace platform
