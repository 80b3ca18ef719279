/*
 * Serves embedded assets to the page scheme. A request path is normalised and tried against the
 * asset table with fallbacks. A non-HTML body then gets a media type from its content or
 * extension. An HTML body has its nonce placeholders replaced, and the configured content security
 * policy is extended with those nonces and the table's hashes. The policy helpers split the text
 * into directives, add sources to the named directive and join it back. fresh_nonce reads the
 * operating system's random source.
 */
#include "window_shell/asset_serving.hpp"

#include <openssl/rand.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "support/ascii.hpp"
#include "support/percent.hpp"
#include "support/utf8.hpp"

namespace talvern::window_shell {
namespace {

// One policy directive: its first word as the name, the remaining words as its sources, kept as
// written.
struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

// Splits on ASCII white space and drops empty runs, so "  a \t b " gives {"a", "b"}.
std::vector<std::string> words(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_ascii_white_space(s[i])) ++i;
        std::size_t const start = i;
        while (i < s.size() && !is_ascii_white_space(s[i])) ++i;
        if (i > start) out.emplace_back(s.substr(start, i - start));
    }
    return out;
}

std::vector<Directive> split_policy(std::string_view policy) {
    std::vector<Directive> directives;
    std::size_t start = 0;
    // Using <= lets the segment after the last ';' (or the whole text when there is none) be read.
    // "a x; b y" gives the segments "a x" and " b y". Empty segments, as from ";;" or a trailing
    // ';', make no directive.
    while (start <= policy.size()) {
        std::size_t end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        auto w = words(policy.substr(start, end - start));
        // Directives with the same name are all kept, in order.
        if (!w.empty()) directives.push_back({w[0], {w.begin() + 1, w.end()}});
        start = end + 1;
    }
    return directives;
}

// Rebuilds the text with "; " between directives and single spaces between words, so the
// configured spacing is not kept.
std::string join_policy(std::vector<Directive> const& directives) {
    std::string out;
    for (auto const& d : directives) {
        if (!out.empty()) out += "; ";
        out += d.name;
        for (auto const& s : d.sources) out += " " + s;
    }
    return out;
}

// Replaces every placeholder by a fresh nonce and returns the nonces in order.
std::vector<std::string> fill_nonces(std::string& text, std::string_view placeholder) {
    std::vector<std::string> nonces;
    std::size_t at = 0;
    // The search resumes after the inserted nonce, so each placeholder gets its own nonce and the
    // inserted digits are never searched.
    while ((at = text.find(placeholder, at)) != std::string::npos) {
        nonces.push_back(fresh_nonce());
        text.replace(at, placeholder.size(), nonces.back());
        at += nonces.back().size();
    }
    return nonces;
}

void add_sources(std::vector<Directive>& directives, std::string_view name, std::vector<std::string> const& nonces,
                 std::vector<std::string_view> const& hashes) {
    // With no nonces and no hashes the directive is left exactly as configured, and no directive
    // is created.
    if (nonces.empty() && hashes.empty()) return;
    Directive* d = nullptr;
    // With duplicate directive names the last one is chosen, since the loop keeps overwriting d.
    for (auto& existing : directives)
        if (existing.name == name) d = &existing;
    if (!d) {
        directives.push_back({std::string(name), {}});
        d = &directives.back();
    }
    bool has_self = false;
    for (auto const& s : d->sources) has_self = has_self || s == "'self'";
    // 'self' is added once when absent, so a directive created here, or one listing only other
    // sources, still allows the page's own origin next to the nonces and hashes.
    if (!has_self) d->sources.emplace_back("'self'");
    for (auto const& n : nonces) d->sources.push_back("'nonce-" + n + "'");
    for (auto h : hashes) d->sources.emplace_back(h);
}

// Only the last path segment is looked at: "a.d/b" has no extension, "x/y.tar.gz" gives "gz", and
// a trailing dot gives an empty one.
std::string_view extension_of(std::string_view path) {
    std::size_t const slash = path.rfind('/');
    std::string_view const name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t const dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

std::string_view type_of_extension(std::string_view ext) {
    // Lowercased first, so an extension written "PNG" matches "png".
    std::string const e = ascii_lowered(ext);
    struct Known {
        std::string_view ext, type;
    };
    static constexpr Known KNOWN[] = {
        {"html", "text/html"},        {"htm", "text/html"},        {"js", "text/javascript"},
        {"mjs", "text/javascript"},   {"css", "text/css"},         {"svg", "image/svg+xml"},
        {"json", "application/json"}, {"map", "application/json"}, {"txt", "text/plain"},
        {"xml", "application/xml"},   {"png", "image/png"},        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},       {"gif", "image/gif"},        {"webp", "image/webp"},
        {"ico", "image/x-icon"},      {"pdf", "application/pdf"},  {"mp4", "video/mp4"},
        {"webm", "video/webm"},       {"woff", "font/woff"},       {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},          {"otf", "font/otf"},         {"wasm", "application/wasm"},
    };
    for (auto const& k : KNOWN)
        if (k.ext == e) return k.type;
    return {};
}

// Matches signature bytes at fixed offsets, checking the length first so a short body is never
// read past its end. Text formats such as HTML, CSS and JavaScript have no signature here and are
// typed by extension only.
std::string_view type_of_content(std::span<std::uint8_t const> b) {
    auto starts = [&](std::string_view magic, std::size_t at = 0) {
        return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts("\xff\xd8\xff")) return "image/jpeg";
    if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
    if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
    if (starts("%PDF-")) return "application/pdf";
    if (starts("ftyp", 4)) return "video/mp4";
    if (starts("\x1a\x45\xdf\xa3")) return "video/webm";
    if (starts("wOF2")) return "font/woff2";
    if (starts("wOFF")) return "font/woff";
    if (starts(std::string_view("\0asm", 4))) return "application/wasm";
    return {};
}

}  // namespace

std::string fresh_nonce() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        // getrandom may return fewer bytes than asked or be interrupted. The loop keeps the bytes
        // read so far, and it retries on EINTR or a zero return.
        ssize_t const n = ::getrandom(bytes + got, sizeof value - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // No getrandom: OpenSSL reads the same source.
            RAND_bytes(bytes, sizeof value);
            break;
        }
    }
    // The 8 bytes become one unsigned decimal number of at most 20 digits.
    return std::to_string(value);
}

std::string media_type_of(std::span<std::uint8_t const> body, std::string_view path) {
    // Content wins over extension, so a PNG body stored under a ".txt" key is typed image/png.
    if (auto t = type_of_content(body); !t.empty()) return std::string(t);
    if (auto t = type_of_extension(extension_of(path)); !t.empty()) return std::string(t);
    return "application/octet-stream";
}

Result<ServedAsset> serve_asset(AssetTable const& table, std::optional<std::string_view> policy,
                                std::string_view request_path) {
    std::string_view raw = request_path;
    // One trailing slash is dropped before decoding, so "/docs/" and "/docs" are looked up alike.
    if (raw.ends_with('/')) raw.remove_suffix(1);
    std::string path = percent_decode(raw);
    if (path.empty())
        path = "index.html";
    else if (path.front() == '/')
        path.erase(0, 1);

    // Tried in order. "/docs/" tries "/docs", "/docs.html", "/docs/index.html", then
    // "/index.html". The last try is always the root page, so the request fails only when that is
    // missing too.
    std::string const tries[] = {path, path + ".html", path + "/index.html", "index.html"};
    ServedAsset served;
    bool found = false;
    for (std::string const& t : tries) {
        if (auto bytes = get(table, "/" + t)) {
            served.key = "/" + t;
            served.body = std::move(*bytes);
            found = true;
            break;
        }
    }
    if (!found) return fail("asset not found: " + std::string(request_path));

    // Any served key ending in ".html" is treated as a page, whatever its content.
    if (!served.key.ends_with(".html")) {
        std::string_view const key_ext = extension_of(served.key);
        served.media_type = media_type_of(served.body, path);
        if (served.media_type == "application/octet-stream")
            if (auto t = type_of_extension(key_ext); !t.empty()) served.media_type = std::string(t);
        return served;
    }

    // Invalid UTF-8 is replaced lossily before editing, so the page sent may differ byte for byte
    // from the stored one.
    std::string text =
        utf8_lossy(std::string_view(reinterpret_cast<char const*>(served.body.data()), served.body.size()));
    // An absent policy parses as empty text, giving no directives.
    std::vector<Directive> directives = split_policy(policy.value_or(""));
    std::vector<std::string_view> script_hashes, style_hashes;
    std::vector<CspHash> const hashes = csp_hashes(table, served.key);
    for (CspHash const& h : hashes) (h.kind == CspHashKind::script ? script_hashes : style_hashes).push_back(h.text);
    // Script placeholders are filled before style ones, and each kind gets its own nonces.
    std::vector<std::string> const script_nonces = fill_nonces(text, SCRIPT_NONCE_PLACEHOLDER);
    add_sources(directives, "script-src", script_nonces, script_hashes);
    std::vector<std::string> const style_nonces = fill_nonces(text, STYLE_NONCE_PLACEHOLDER);
    add_sources(directives, "style-src", style_nonces, style_hashes);
    // A configured policy is always sent, even one that parses to nothing. Without one, a policy
    // is sent only when nonces or hashes created directives.
    if (policy || !directives.empty()) served.content_security_policy = join_policy(directives);
    served.body.assign(text.begin(), text.end());
    served.media_type = "text/html";
    return served;
}

std::string start_address(std::string_view start_page) {
    // The scheme check is case-sensitive. For an application path, leading slashes are stripped,
    // so "///about.html" and "about.html" both give PAGE_ORIGIN + "/about.html".
    if (start_page.starts_with("http://") || start_page.starts_with("https://")) return std::string(start_page);
    while (start_page.starts_with('/')) start_page.remove_prefix(1);
    return std::string(PAGE_ORIGIN) + "/" + std::string(start_page);
}

}  // namespace talvern::window_shell
