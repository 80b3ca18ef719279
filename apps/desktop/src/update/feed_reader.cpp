/*
 * Parses the update feed document into a `Latest` record, taking either a JSON object with
 * `version`, `url` and an optional `notes` key, or a three-element array in that order. `Reader`
 * drives a `JsonScanner`. `read()` parses one record and then requires that only blanks follow.
 * Every `read_` method returns false once the scanner has recorded a message, so callers just pass
 * false upward and `read()` returns the scanner's fault. In object form, unknown keys are skipped
 * whole, and `notes` may be null or a string.
 */
#include "update/feed_reader.hpp"

#include <optional>
#include <string>

#include "update/json_scanner.hpp"

namespace talvern {
namespace {

// These are the names used in the scanner's invalid-type messages: the first when the top value is
// neither an object nor an array, the second when a field is not a string.
constexpr std::string_view EXPECTED_RECORD = "struct Latest";
constexpr std::string_view EXPECTED_TEXT = "a string";

// Maps the document onto the record: the object form or the array form,
// each field checked for its JSON kind only.
class Reader {
public:
    explicit Reader(std::string_view doc) : json_(doc) {}

    Result<Latest> read() {
        Latest latest;
        if (read_record(latest) && read_end()) return latest;
        return json_.fault();
    }

private:
    JsonScanner json_;

    bool read_record(Latest& latest) {
        // When `skip_blanks` returns false, the input has ended.
        if (!json_.skip_blanks()) return json_.fail_peeked("EOF while parsing a value");
        switch (json_.peek()) {
            case '{':
                json_.step();
                return read_object(latest);
            case '[':
                json_.step();
                return read_array(latest);
            default:
                return json_.fail_invalid_type(EXPECTED_RECORD);
        }
    }

    bool read_end() {
        // Anything but blanks after the record fails, so `{...} x` is refused.
        if (json_.skip_blanks()) return json_.fail_peeked("trailing characters");
        return true;
    }

    bool read_object(Latest& latest) {
        bool first = true;
        bool have_version = false, have_url = false, have_notes = false;
        for (;;) {
            if (!json_.skip_blanks()) return json_.fail_peeked("EOF while parsing an object");
            unsigned char c = json_.peek();
            if (c == '}') break;
            // A comma is taken only before the second or a later key. In `{,"version":"1"}` the
            // comma falls through to the key check and fails with "key must be a string".
            if (c == ',' && !first) {
                json_.step();
                if (!json_.skip_blanks()) return json_.fail_peeked("EOF while parsing a value");
                c = json_.peek();
            } else if (!first) {
                return json_.fail_peeked("expected `,` or `}`");
            }
            first = false;
            // A `}` right after a comma, as in `{"version":"1",}`, is reported as a trailing
            // comma.
            if (c == '}') return json_.fail_peeked("trailing comma");
            if (c != '"') return json_.fail_peeked("key must be a string");
            json_.step();
            std::string key;
            if (!json_.read_string_body(true, &key)) return false;

            // `met` points at the seen flag of a known key. Unknown keys leave it null, so they
            // may repeat.
            bool* met = nullptr;
            if (key == "version") met = &have_version;
            if (key == "url") met = &have_url;
            if (key == "notes") met = &have_notes;
            // Just after the key: its value is not read.
            if (met && *met) return json_.fail("duplicate field `" + key + "`");

            if (!json_.skip_blanks()) return json_.fail_peeked("EOF while parsing an object");
            if (json_.peek() != ':') return json_.fail_peeked("expected `:`");
            json_.step();

            if (key == "version") {
                if (!read_text_field(latest.version)) return false;
            } else if (key == "url") {
                if (!read_text_field(latest.url)) return false;
            } else if (key == "notes") {
                if (!read_optional_text_field(latest.notes)) return false;
            } else if (!json_.skip_value()) {
                return false;
            }
            // The flag is set only after the value has read, so a repeated key fails at its second
            // occurrence.
            if (met) *met = true;
        }
        json_.step();  // the closing brace
        // `notes` may be absent; `latest.notes` is then left untouched.
        if (!have_version) return json_.fail("missing field `version`");
        if (!have_url) return json_.fail("missing field `url`");
        return true;
    }

    bool read_array(Latest& latest) {
        // `held` counts the elements already read. A `]` that comes early fails with that count,
        // so `["1.2"]` gives "invalid length 1".
        for (int held = 0; held < 3; ++held) {
            if (!json_.skip_blanks()) return json_.fail_peeked("EOF while parsing a list");
            unsigned char c = json_.peek();
            if (c == ']') {
                json_.step();
                return json_.fail("invalid length " + std::to_string(held) +
                                  ", expected struct Latest with 3 elements");
            }
            if (c == ',' && held > 0) {
                json_.step();
                if (!json_.skip_blanks()) return json_.fail_peeked("EOF while parsing a value");
                c = json_.peek();
            } else if (held > 0) {
                return json_.fail_peeked("expected `,` or `]`");
            }
            if (c == ']') return json_.fail_peeked("trailing comma");
            bool const read = held == 0   ? read_text_field(latest.version)
                              : held == 1 ? read_text_field(latest.url)
                                          : read_optional_text_field(latest.notes);
            if (!read) return false;
        }
        // After three elements only `]` is accepted. `[a,b,c,]` reports a trailing comma, and a
        // fourth element reports trailing characters.
        if (!json_.skip_blanks()) return json_.fail_peeked("EOF while parsing a list");
        switch (json_.peek()) {
            case ']':
                json_.step();
                return true;
            case ',':
                json_.step();
                if (json_.skip_blanks() && json_.peek() == ']') return json_.fail_peeked("trailing comma");
                return json_.fail_peeked("trailing characters");
            default:
                return json_.fail_peeked("trailing characters");
        }
    }

    bool read_text_field(std::string& out) {
        if (!json_.skip_blanks()) return json_.fail_peeked("EOF while parsing a value");
        if (json_.peek() != '"') return json_.fail_invalid_type(EXPECTED_TEXT);
        json_.step();
        return json_.read_string_body(true, &out);
    }

    bool read_optional_text_field(std::optional<std::string>& out) {
        // A value starting with `n` must spell `null`. Anything else, including end of input, goes
        // to `read_text_field`, which reports the error.
        if (json_.skip_blanks() && json_.peek() == 'n') {
            json_.step();
            if (!json_.read_word("ull")) return false;
            out.reset();
            return true;
        }
        std::string text;
        if (!read_text_field(text)) return false;
        out = std::move(text);
        return true;
    }
};

}  // namespace

Result<Latest> read_latest(std::string_view document) { return Reader(document).read(); }

}  // namespace talvern
