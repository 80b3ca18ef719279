#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/result.hpp"
#include "window_shell/state_store.hpp"

namespace talvern::window_shell {

// How a call ended: an answer (compact JSON text) or a rejection (plain text).
struct Outcome {
    bool ok = false;
    std::string json;  // the answer, or the rejection as a JSON string
};

// One call of page script, as the shell hands it to the command handler. It
// is answered exactly once; later answers are dropped.
class CommandCall {
public:
    using Respond = std::function<void(Outcome)>;

    // `body` is the call's JSON arguments, or raw bytes when `raw` is set.
    CommandCall(std::string command, std::string_view body, bool raw, StateStore const* store, Respond respond);
    CommandCall(CommandCall const&) = delete;
    CommandCall& operator=(CommandCall const&) = delete;

    std::string const& command() const { return command_; }
    bool answered() const { return answered_; }
    // The arguments as sent; null for raw bytes or unreadable JSON.
    Json const& arguments() const;
    // The arguments' text as the call carried it.
    std::string const& arguments_text() const { return text_; }

    // Required text argument; the failure is the shell's rejection text.
    Result<std::string> text(std::string_view name) const;
    // Optional unsigned integer: absent or null gives no value.
    Result<std::optional<std::uint64_t>> unsigned_integer(std::string_view name) const;
    // A value of the state store, supplied as the argument `name`.
    template <typename T>
    Result<T*> state(std::string_view name) const {
        if (T* value = store_ ? store_->get<T>() : nullptr) return value;
        return missing_state(name);
    }

    void resolve(std::string compact_json);
    void resolve(Json const& value);
    void resolve(OrderedJson const& value);
    void reject(std::string_view text);

private:
    Error bad_argument(std::string_view name, std::string_view why) const;
    Error missing_state(std::string_view name) const;
    Json const* member(std::string_view name) const;

    std::string command_;
    std::string text_;
    std::optional<Json> args_;  // nothing for raw bytes or unreadable JSON
    bool raw_ = false;
    StateStore const* store_ = nullptr;
    Respond respond_;
    bool answered_ = false;
};

// The shell's own rejection texts.
std::string not_found_text(std::string_view command);
std::string not_admitted_text(std::string_view command, std::string_view origin);
std::string not_supported_text(std::string_view command);

}  // namespace talvern::window_shell
