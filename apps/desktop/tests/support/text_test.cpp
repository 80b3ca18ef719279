/*
 * Tests the text helpers: OS error text, ASCII character classes, lossy UTF-8 decoding, Unicode
 * white-space trimming and percent decoding. Most tests run a table of inputs and expected outputs
 * under SCOPED_TRACE. The ASCII test instead checks all 256 byte values against the C library in
 * the C locale.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>

#include "support/ascii.hpp"
#include "support/os_error.hpp"
#include "support/percent.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

using namespace talvern;

// The text is the system message followed by "(os error N)", the same form the other tests expect
// from failed calls.
TEST(OsError, NamesTheSystemMessageAndNumber) {
    EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error_text(20), "Not a directory (os error 20)");
}

struct LossyCase {
    std::string_view name, in, out;
};
// Each maximal invalid subpart becomes one U+FFFD. "E2 82" is a valid start cut short, so it gives
// one. C0, the surrogate lead ED A0 and F4 90 are each rejected at their first or second byte, so
// every byte gives its own replacement.
constexpr LossyCase kLossy[] = {
    {"ascii", "abc", "abc"},
    {"valid euro", "\xE2\x82\xAC", "\xE2\x82\xAC"},
    {"lone continuation", "a\x80z", "a\xEF\xBF\xBDz"},
    {"truncated three-byte is one subpart", "\xE2\x82z", "\xEF\xBF\xBDz"},
    {"FF", "\xFF", "\xEF\xBF\xBD"},
    {"overlong C0 80 is two", "\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"surrogate ED A0 80 is three", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"F4 90 above U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"truncated four-byte at end", "\xF0\x9F\x98", "\xEF\xBF\xBD"},
};

// Every byte, passed as a (signed) char the way parsers hand them over,
// answers as the C locale does; bytes past 0x7f are never letters or blanks.
TEST(Ascii, AnswersAsTheCLocaleForEveryByte) {
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C"));
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        // For bytes from 0x80 the char is negative where char is signed, and each helper must
        // still answer as if given the unsigned byte.
        char const c = static_cast<char>(b);
        bool const ascii = b < 0x80;
        EXPECT_EQ(is_ascii_digit(c), ascii && std::isdigit(b) != 0);
        EXPECT_EQ(is_ascii_alpha(c), ascii && std::isalpha(b) != 0);
        EXPECT_EQ(is_ascii_alnum(c), ascii && std::isalnum(b) != 0);
        EXPECT_EQ(is_ascii_hex_digit(c), ascii && std::isxdigit(b) != 0);
        // The one difference from isspace: vertical tab is not white space here.
        EXPECT_EQ(is_ascii_white_space(c), ascii && std::isspace(b) != 0 && b != '\v');
        EXPECT_EQ(ascii_lower(c), ascii ? static_cast<char>(std::tolower(b)) : c);
        // The expected value comes from std::stoi in base 16, so a, f, A and F all count, and any
        // other byte gives -1.
        EXPECT_EQ(hex_digit_value(c),
                  std::isxdigit(b) ? static_cast<int>(std::stoi(std::string(1, c), nullptr, 16)) : -1);
    }
    // Only ASCII letters are lowered; the two-byte UTF-8 letter is left as it is.
    EXPECT_EQ(ascii_lowered("Content-TYPE \xC3\x89"), "content-type \xC3\x89");
}

TEST(Utf8, LossyReplacesEachMaximalSubpart) {
    for (auto const& c : kLossy) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_lossy(c.in), c.out);
        // A text is valid exactly when lossy decoding leaves it unchanged.
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
    }
}

TEST(WhiteSpace, TrimsEveryWhiteSpaceCharacter) {
    // One of each character with the White_Space property, in UTF-8, so trimming must recognise
    // multibyte white space and not only ASCII.
    std::string const all =
        "\t\n\v\f\r \xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF"
        "\xE2\x81\x9F\xE3\x80\x80";
    EXPECT_EQ(trim_white_space(all + "a b" + all), "a b");
    EXPECT_EQ(trim_white_space(all), "");
    // U+200B ZERO WIDTH SPACE has no White_Space property.
    EXPECT_EQ(trim_white_space("\xE2\x80\x8B"
                               "a"),
              "\xE2\x80\x8B"
              "a");
}

struct PercentCase {
    std::string_view in, out;
};
// Only "%" followed by two hex digits of either case is decoded; a bare or short "%" stays as
// written, and "+" is not turned into a space. In "%%41" the first "%" stays and "%41" gives "A".
// "%FF" decodes to a lone byte that is not valid UTF-8, so it comes out as U+FFFD.
constexpr PercentCase kPercent[] = {
    {"%41%62", "Ab"},
    {"%E2%82%AC", "\xE2\x82\xAC"},
    {"%FF", "\xEF\xBF\xBD"},
    {"100%", "100%"},
    {"%4", "%4"},
    {"%zz%4g", "%zz%4g"},
    {"a+b", "a+b"},
    {"%2F%2F", "//"},
    {"%%41", "%A"},
    {"%", "%"},
    {"%4a", "J"},
    {"", ""},
};

TEST(Percent, DecodesOnlyPercentAndTwoHexDigits) {
    for (auto const& c : kPercent) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(percent_decode(c.in), c.out);
    }
}
