// The expansion runs the string once, left to right, on a stack of numbers:
// "%p1" pushes a parameter, operators pop their operands and push the
// result, "%d" and its printf-style kin pop a number and write it, and
// "%? ... %t ... %e ... %;" skips the branch whose condition was 0.
#include "terminal/parameters.h"

#include <array>
#include <cstdio>
#include <vector>

namespace terminal {
namespace {

class Machine {
 public:
  Machine(std::string_view text, int first, int second) : text_(text) {
    parameters_[0] = first;
    parameters_[1] = second;
    // The older form names no parameter: %d takes them in order.
    if (text.find("%p") == std::string_view::npos) {
      push(second);
      push(first);
    }
  }

  // False when the string is malformed.
  bool run() {
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c != '%') {
        out_ += c;
        continue;
      }
      if (at_ >= text_.size() || !step(text_[at_++])) return false;
    }
    return true;
  }
  std::string& out() { return out_; }

 private:
  int pop() {
    if (stack_.empty()) return 0;
    const int value = stack_.back();
    stack_.pop_back();
    return value;
  }
  void push(int value) { stack_.push_back(value); }

  bool step(char c) {
    switch (c) {
      case '%': out_ += '%'; return true;
      case 'c': {
        // A NUL goes out as 80h, as terminfo's own library writes it.
        const char byte = static_cast<char>(pop());
        out_ += byte == 0 ? '\x80' : byte;
        return true;
      }
      case 'p': {
        if (at_ >= text_.size() || text_[at_] < '1' || text_[at_] > '9') return false;
        push(parameters_[static_cast<std::size_t>(text_[at_++] - '1')]);
        return true;
      }
      case 'P':
      case 'g': {
        if (at_ >= text_.size()) return false;
        const char name = text_[at_++];
        int* variable = name >= 'a' && name <= 'z'   ? &dynamic_[static_cast<std::size_t>(name - 'a')]
                        : name >= 'A' && name <= 'Z' ? &static_[static_cast<std::size_t>(name - 'A')]
                                                     : nullptr;
        if (variable == nullptr) return false;
        if (c == 'P')
          *variable = pop();
        else
          push(*variable);
        return true;
      }
      case '\'': {
        if (at_ + 1 >= text_.size() || text_[at_ + 1] != '\'') return false;
        push(static_cast<unsigned char>(text_[at_]));
        at_ += 2;
        return true;
      }
      case '{': {
        int value = 0;
        bool digits = false;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
          value = value * 10 + (text_[at_++] - '0');
          digits = true;
        }
        if (!digits || at_ >= text_.size() || text_[at_] != '}') return false;
        ++at_;
        push(value);
        return true;
      }
      case 'l': pop(); push(0); return true;  // only numbers are on the stack
      case '+': case '-': case '*': case '/': case 'm': case '&': case '|': case '^':
      case '=': case '>': case '<': case 'A': case 'O': {
        const int b = pop(), a = pop();
        push(binary(c, a, b));
        return true;
      }
      case '!': push(!pop()); return true;
      case '~': push(~pop()); return true;
      case 'i':
        ++parameters_[0];
        ++parameters_[1];
        return true;
      case '?':
      case ';': return true;
      case 't':
        // A false condition goes on after the matching %e, or its %;.
        if (pop() == 0) skip(/*to_else=*/true);
        return true;
      case 'e': skip(/*to_else=*/false); return true;  // the branch taken has ended
      default: return format(c);
    }
  }

  static int binary(char op, int a, int b) {
    switch (op) {
      case '+': return a + b;
      case '-': return a - b;
      case '*': return a * b;
      case '/': return b == 0 ? 0 : a / b;
      case 'm': return b == 0 ? 0 : a % b;
      case '&': return a & b;
      case '|': return a | b;
      case '^': return a ^ b;
      case '=': return a == b;
      case '>': return a > b;
      case '<': return a < b;
      case 'A': return a && b;
      default: return a || b;  // 'O'
    }
  }

  // Skips to the %; that ends this condition, or (to_else) to its next %e,
  // whichever comes first; nested conditions are passed over whole.
  void skip(bool to_else) {
    int depth = 0;
    while (at_ < text_.size()) {
      if (text_[at_++] != '%' || at_ >= text_.size()) continue;
      const char c = text_[at_++];
      if (c == '?') {
        ++depth;
      } else if (c == ';') {
        if (depth-- == 0) return;
      } else if (c == 'e' && to_else && depth == 0) {
        return;
      } else if (c == '\'') {
        at_ += 2;  // a character constant may be a %
      }
    }
  }

  // %[[:]flags][width[.precision]][doxXs]: printf's own rules.
  bool format(char c) {
    std::string spec = "%";
    if (c == ':') {
      if (at_ >= text_.size()) return false;
      c = text_[at_++];
    }
    while (c == '-' || c == '+' || c == '#' || c == ' ') {
      spec += c;
      if (at_ >= text_.size()) return false;
      c = text_[at_++];
    }
    while ((c >= '0' && c <= '9') || c == '.') {
      spec += c;
      if (at_ >= text_.size()) return false;
      c = text_[at_++];
    }
    if (c != 'd' && c != 'o' && c != 'x' && c != 'X' && c != 's') return false;
    if (spec.size() > 16) return false;
    // A string parameter is never passed here: %s writes the number.
    spec += c == 's' ? 'd' : c;
    std::array<char, 64> buffer{};
    const int n = std::snprintf(buffer.data(), buffer.size(), spec.c_str(), pop());
    if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return false;
    out_.append(buffer.data(), static_cast<std::size_t>(n));
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string out_;
  std::vector<int> stack_;
  std::array<int, 9> parameters_{};
  std::array<int, 26> dynamic_{};
  std::array<int, 26> static_{};
};

}  // namespace

std::string expand_parameters(std::string_view capability, int first, int second) {
  if (capability.empty()) return {};
  Machine machine(capability, first, second);
  if (!machine.run()) return {};
  return std::move(machine.out());
}

}  // namespace terminal
