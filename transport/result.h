// SPDX-License-Identifier: Apache-2.0
// What the tools' own functions return when they can fail: the value, or why there is none, in a
// message for the user. Only the libraries the tools use throw; their exceptions are caught where
// the tools call them.
#ifndef PRNINFO_TRANSPORT_RESULT_H
#define PRNINFO_TRANSPORT_RESULT_H

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace prninfo {

// Why a call failed: return Failure{"..."} from a function that returns a Result.
struct Failure {
    std::string message;
};

template <typename T>
class [[nodiscard]] Result {
public:
    template <typename U = T,
              typename = std::enable_if_t<std::is_convertible_v<U&&, T> &&
                                          !std::is_same_v<std::decay_t<U>, Failure>>>
    Result(U&& value) : m_value(std::forward<U>(value)) {}
    Result(Failure failure) : m_error(std::move(failure.message)) {
        if (m_error.empty()) m_error = "failed";
    }

    bool Ok() const { return m_value.has_value(); }
    explicit operator bool() const { return Ok(); }

    // Only when Ok().
    T& Value() & { return *m_value; }
    const T& Value() const& { return *m_value; }
    T&& Value() && { return std::move(*m_value); }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    T& operator*() & { return *m_value; }
    const T& operator*() const& { return *m_value; }

    // Only when !Ok(): never empty. Empty when Ok().
    const std::string& Error() const { return m_error; }
    // The failure again, to hand on from a function that returns a Result of another type.
    Failure TakeFailure() { return Failure{std::move(m_error)}; }

private:
    std::optional<T> m_value;
    std::string m_error;
};

// Done, or why not.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : m_failed(true), m_error(std::move(failure.message)) {
        if (m_error.empty()) m_error = "failed";
    }

    bool Ok() const { return !m_failed; }
    explicit operator bool() const { return Ok(); }
    const std::string& Error() const { return m_error; }
    Failure TakeFailure() { return Failure{std::move(m_error)}; }

private:
    bool m_failed = false;
    std::string m_error;
};

}  // namespace prninfo

#endif
