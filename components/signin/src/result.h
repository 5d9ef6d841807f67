#pragma once
// A value, or the sentence that explains why there is none.
#include <string>
#include <utility>
#include <variant>

namespace signin {

struct Failure {
  std::string sentence;
};

template <class T>
using Result = std::variant<T, Failure>;

template <class T>
bool failed(const Result<T>& result) {
  return std::holds_alternative<Failure>(result);
}

}  // namespace signin
