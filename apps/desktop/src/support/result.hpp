/*
 * Carries either a value or one Error in a std::variant, index 0 for the value and 1 for the
 * error, so callers test operator bool before reaching either side. Result<void> keeps only a flag
 * and an Error, for operations with nothing to return.
 */
#pragma once
#include <string>
#include <utility>
#include <variant>

namespace talvern {

// One error text: the operating system's, a library's or a fixed message.
struct Error {
    std::string text;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

// A value or one error text. Never throws across a subsystem boundary.
template <typename T>
class [[nodiscard]] Result {
public:
    // Being implicit, these let a function returning Result<T> return a plain T or an Error
    // directly, as callers do with last_os_error().
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    explicit operator bool() const { return state_.index() == 0; }
    bool has_value() const { return state_.index() == 0; }

    // std::get throws std::bad_variant_access when the Result holds an error, so value() and the
    // operators below need a prior check.
    T& value() & { return std::get<0>(state_); }
    T const& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    T const* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    T const& operator*() const& { return value(); }

    Error const& error() const { return std::get<1>(state_); }
    std::string const& error_text() const { return error().text; }

    // Returns a copy, never a reference, so it is usable on a temporary Result.
    T value_or(T fallback) const& { return has_value() ? value() : std::move(fallback); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    explicit operator bool() const { return !failed_; }
    bool has_value() const { return !failed_; }
    Error const& error() const { return error_; }
    std::string const& error_text() const { return error_.text; }

private:
    Error error_;
    bool failed_ = false;
};

}  // namespace talvern
