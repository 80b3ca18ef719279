#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"
#include "window_shell/state_store.hpp"

namespace talvern::window_shell {

// How a call ended: an answer (compact JSON text) or a rejection (plain text).
struct Outcome {
    bool ok = false;
    std::string json;  // the answer, or the rejection as a JSON string
};

// A call's arguments, read once before its command runs: the text as sent
// (JSON, or raw bytes) and, for JSON, the value read from it.
struct CallArguments {
    std::string text;
    bool raw = false;
    Json value;  // null for raw bytes
};

// Reads the arguments' text: blank text is an empty object, raw bytes are
// kept as they are. Fails with the reader's text (shortened) for text it
// cannot read, so that such a call never reaches its command.
Result<CallArguments> read_arguments(std::string text, bool raw);

// One call of page script, as the shell hands it to the command handler. It
// is answered exactly once; later answers are dropped.
class CommandCall {
public:
    using Respond = std::function<void(Outcome)>;

    CommandCall(std::string command, CallArguments arguments, StateStore const* store, Respond respond);
    CommandCall(CommandCall const&) = delete;
    CommandCall& operator=(CommandCall const&) = delete;

    std::string const& command() const { return command_; }
    bool answered() const { return answered_; }
    // The arguments as read; null for raw bytes.
    Json const& arguments() const { return args_.value; }
    // The arguments' text as sent: JSON text, or the raw bytes.
    std::string const& arguments_text() const { return args_.text; }

    // Required text argument; the failure is the shell's rejection text.
    Result<std::string> text(std::string_view name) const;
    // Optional text: absent or null gives no value.
    Result<std::optional<std::string>> optional_text(std::string_view name) const;
    // Required array of texts.
    Result<std::vector<std::string>> texts(std::string_view name) const;
    // Optional unsigned integer: absent or null gives no value.
    Result<std::optional<std::uint64_t>> unsigned_integer(std::string_view name) const;
    // Required unsigned integer.
    Result<std::uint64_t> required_unsigned_integer(std::string_view name) const;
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
    CallArguments args_;
    StateStore const* store_ = nullptr;
    Respond respond_;
    bool answered_ = false;
};

// The most of a name or an origin that a rejection repeats.
inline constexpr std::size_t ECHO_LIMIT = 128;
// `text` cut to its first `limit` bytes (at a character's start) and marked
// as cut; short text unchanged.
std::string shown(std::string_view text, std::size_t limit = ECHO_LIMIT);

// The shell's own rejection texts; each repeats at most a short prefix of the
// command and the origin.
std::string not_found_text(std::string_view command);
std::string not_admitted_text(std::string_view command, std::string_view origin);
std::string not_supported_text(std::string_view command);

}  // namespace talvern::window_shell
