#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "support/result.hpp"

namespace talvern {

// A cursor over one JSON document that reads strings, words and numbers and
// skips whole values, with this reader's messages, each ending in
// " at line N column M". The first fault is kept, and every step answers
// false from then on.
class JsonScanner {
public:
    using Number = std::variant<std::uint64_t, std::int64_t, double>;

    explicit JsonScanner(std::string_view doc) : doc_(doc) {}

    bool at_end() const { return pos_ >= doc_.size(); }
    unsigned char peek() const { return static_cast<unsigned char>(doc_[pos_]); }
    // Takes the byte under the cursor as read.
    void step() { ++pos_; }
    // Skips white space; answers whether a byte is left.
    bool skip_blanks();
    // The first fault met.
    Error const& fault() const { return *fault_; }

    // Fails just after the last byte read.
    bool fail(std::string message) { return fail_at(std::move(message), pos_); }
    // Fails just after the byte under the cursor (the one refused), or at the end.
    bool fail_peeked(std::string message) { return fail_at(std::move(message), std::min(pos_ + 1, doc_.size())); }
    // Reads the value under the cursor only to describe it, then fails with
    // the invalid-type text for `expected`.
    bool fail_invalid_type(std::string_view expected);

    // The rest of a string after its opening quote. `checked` strings are
    // unescaped into `out` and must be valid UTF-8; skipped ones are not.
    bool read_string_body(bool checked, std::string* out);
    // The rest of a literal word after its first letter ("ull" of null).
    bool read_word(std::string_view rest);
    // Skips one value of any kind and depth.
    bool skip_value();

private:
    std::string_view doc_;
    std::size_t pos_ = 0;
    std::optional<Error> fault_;

    bool fail_at(std::string message, std::size_t index);
    bool read_digits();
    std::optional<Number> read_number(bool skipping);
    static bool overflows(std::string_view text);
    bool read_escape(bool checked, std::string* out);
    std::optional<std::uint32_t> read_hex4();
    bool read_unicode_escape(bool checked, std::string* out);
    static std::string eof_text(char close);
    bool skip_key();
};

}  // namespace talvern
