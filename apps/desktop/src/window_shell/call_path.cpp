/*
 * Serves the shell's call scheme: each request WebKit hands to serve_call is checked in stages and
 * is either refused with a 400 JSON text or turned into a CommandCall that a command answers.
 * start_call looks only at the address, the method and the calling window. decide_call then takes
 * the Origin, the arguments header and whether a body is declared; it admits the origin against
 * the grant set, then decodes and reads the arguments. dispatch hands an admitted call to
 * serve_builtin or the application's handler, and the reply closure writes the single outcome back
 * to the request with headers that echo the origin.
 */
#include "window_shell/call_path.hpp"

#include <libsoup/soup.h>

#include <cstdint>

#include "support/json_text.hpp"
#include "support/percent.hpp"
#include "support/white_space.hpp"
#include "window_shell/app_state.hpp"
#include "window_shell/call.hpp"
#include "window_shell/scheme_reply.hpp"

namespace talvern::window_shell {

std::optional<IpcAddress> parse_ipc_address(std::string_view uri) {
    if (!uri.starts_with(CALL_PREFIX)) return std::nullopt;
    uri.remove_prefix(CALL_PREFIX.size());
    IpcAddress address;
    // The fragment is dropped first, so a '?' inside it does not count as a query.
    if (auto const hash = uri.find('#'); hash != std::string_view::npos) uri = uri.substr(0, hash);
    if (auto const q = uri.find('?'); q != std::string_view::npos) {
        // Only a query equal to RAW_MARKER marks raw bytes; any other query is cut off and
        // ignored.
        address.raw = uri.substr(q + 1) == RAW_MARKER;
        uri = uri.substr(0, q);
    }
    // The limit applies to the name as sent, before percent decoding. A long name yields no
    // address, and start_call tells it apart from a foreign address by the prefix.
    if (uri.size() > COMMAND_NAME_LIMIT) return std::nullopt;
    address.command = percent_decode_bytes(uri);
    return address;
}

std::string body_refused_text() {
    return "the shell reads no call's body: the arguments go in the " + std::string(ARGS_HEADER) + " header";
}

namespace {

int base64_digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

Result<std::string> base64_decode(std::string_view text) {
    Error const bad = fail("the arguments of the call are not base64");
    if (text.size() % 4 != 0) return bad;
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    // Each full group of four digits gives three bytes; the padded tail is handled after the loop.
    for (std::size_t i = 0; i < text.size() - pad; ++i) {
        int const d = base64_digit(text[i]);
        if (d < 0) return bad;
        bits = (bits << 6) | static_cast<std::uint32_t>(d);
        if (i % 4 == 3) {
            out.push_back(static_cast<char>(bits >> 16));
            out.push_back(static_cast<char>(bits >> 8));
            out.push_back(static_cast<char>(bits));
            bits = 0;
        }
    }
    // With two '=' the last two digits carry 12 bits, whose top 8 are one byte: "TQ==" decodes to
    // "M".
    if (pad == 2) out.push_back(static_cast<char>(bits >> 4));
    // With one '=' the last three digits carry 18 bits, giving two bytes: "TWE=" decodes to "Ma".
    if (pad == 1) {
        out.push_back(static_cast<char>(bits >> 10));
        out.push_back(static_cast<char>(bits >> 2));
    }
    return out;
}

}  // namespace

Result<std::string> call_arguments(std::string_view header, bool raw) {
    std::string const too_large =
        "the arguments of the call are larger than " + std::to_string(ARGS_SIZE_LIMIT) + " bytes";
    // Four characters carry three bytes: a longer value cannot fit.
    if (header.size() > (ARGS_SIZE_LIMIT + 2) / 3 * 4) return fail(too_large);
    auto decoded = base64_decode(header);
    if (!decoded) return decoded;
    if (decoded->size() > ARGS_SIZE_LIMIT) return fail(too_large);
    // Depth is checked on the text before it is parsed, and only for JSON; raw bytes pass on as
    // decoded.
    if (!raw && nested_deeper_than(*decoded, ARGS_DEPTH_LIMIT))
        return fail("the arguments of the call are nested more than " + std::to_string(ARGS_DEPTH_LIMIT) +
                    " levels deep");
    return decoded;
}

std::optional<Caller> classify_origin(std::string_view header, std::string_view window) {
    header = trim_white_space(header);
    auto const sep = header.find("://");
    // An empty header, the literal null, or one with no scheme before :// has no origin and is
    // refused.
    if (header.empty() || header == "null" || sep == std::string_view::npos || sep == 0) return std::nullopt;
    // An origin is scheme, host and port only.
    if (header.find_first_of("/?#", sep + 3) != std::string_view::npos) return std::nullopt;
    std::string_view const scheme = header.substr(0, sep);
    std::string_view const host = header.substr(sep + 3);
    if (host.empty()) return std::nullopt;
    // Only the page or call scheme on the page host counts as local; any other well-formed origin
    // is remote.
    bool const own = (scheme == PAGE_SCHEME || scheme == IPC_SCHEME) && host == PAGE_HOST;
    return Caller{own ? Origin::local : Origin::remote, std::string(header), std::string(window)};
}

Result<Caller> admit_call(GrantSet const* grants, std::string_view command, std::string_view origin_header,
                          std::string_view window) {
    auto caller = classify_origin(origin_header, window);
    // An origin that cannot be classified is echoed as received; a classified one that is not
    // granted is echoed trimmed.
    if (!caller) return fail(not_admitted_text(command, origin_header));
    if (!grants || !admit(*grants, command, *caller)) return fail(not_admitted_text(command, caller->origin));
    return std::move(*caller);
}

Result<CallStart> start_call(CallHead const& head) {
    auto address = parse_ipc_address(head.address);
    if (!address) {
        // A name that is too long and an address outside the call scheme both yield no address;
        // the prefix decides which text to give.
        if (head.address.starts_with(CALL_PREFIX))
            return fail("the command name of the call is longer than " + std::to_string(COMMAND_NAME_LIMIT) + " bytes");
        return fail("no command is called at " + shown(head.address));
    }
    // The engine sends no preflight to the call scheme, so an OPTIONS is the
    // page's own and is refused here like any other method.
    if (head.method != "POST")
        return fail("command " + shown(address->command) + " is called with " + shown(head.method) +
                    "; only POST is taken");
    if (!head.window) return fail("command " + shown(address->command) + " is not called from a window of the shell");
    return CallStart{std::move(*address), std::string(*head.window)};
}

CallVerdict decide_call(CallStart const& start, CallHeaders const& headers, GrantSet const* grants) {
    // The verdict keeps the command name even when refused, so the refusal can still go out
    // through a CommandCall.
    CallVerdict verdict{start.address.command};
    // Stores the refusal in arguments and hands back the verdict; the checks stop at the first
    // refusal.
    auto const reject = [&verdict](std::string text) {
        verdict.arguments = fail(std::move(text));
        return std::move(verdict);
    };
    // Admission looks at the calling frame's origin only: the web view's own
    // address says nothing about which frame posted.
    if (auto admitted = admit_call(grants, verdict.command, headers.origin_header, start.window); !admitted)
        return reject(admitted.error_text());
    // Admitted for every origin, and this shell has no channels.
    if (verdict.command == CHANNEL_FETCH_COMMAND) return reject(not_supported_text(verdict.command));
    // A Content-Type declares a body; the arguments are only in their header.
    if (!headers.args_header || headers.declares_body) return reject(body_refused_text());
    auto text = call_arguments(*headers.args_header, start.address.raw);
    if (!text) return reject(text.error_text());
    // A parse failure stays in arguments as an error, which serve_call turns into the rejection.
    verdict.arguments = read_arguments(std::move(*text), start.address.raw);
    return verdict;
}

std::vector<std::pair<std::string, std::string>> head_rejection_headers() {
    // Refusals made before the Origin is read allow every origin, so any page can read the refusal
    // text.
    return {{"Access-Control-Allow-Origin", "*"}, {"Cache-Control", "no-store"}};
}

// An answered call echoes the caller's Origin and allows credentials; Vary keeps cached responses
// for different origins apart.
std::vector<std::pair<std::string, std::string>> call_response_headers(std::string_view origin_header) {
    return {{"Access-Control-Allow-Origin", std::string(origin_header)},
            {"Access-Control-Allow-Credentials", "true"},
            {"Cache-Control", "no-store"},
            {"Vary", "Origin"}};
}

namespace {

// Runs an admitted call's command; a command nobody answers is not found.
void dispatch(AppState& app, ShellWindow& caller, CommandCall& call) {
    bool handled = false;
    if (call.command().starts_with("plugin:"))
        handled = serve_builtin(app, caller, call);
    else if (app.commands)
        handled = app.commands(call);
    // A handler that returns true without answering still gets not found; a reject after an answer
    // is dropped by CommandCall.
    if (!handled || !call.answered()) call.reject(not_found_text(call.command()));
}

std::optional<std::string_view> header_of(SoupMessageHeaders* headers, char const* name) {
    // Missing headers and a missing name both give no value.
    char const* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    if (!value) return std::nullopt;
    return value;
}

}  // namespace

void serve_call(WebKitURISchemeRequest* request, gpointer data) {
    auto& app = *static_cast<AppState*>(data);
    // No exception may leave a command: it becomes the call's rejection.
    std::optional<CommandCall> call;
    auto answer = [&] {
        char const* method = webkit_uri_scheme_request_get_http_method(request);
        ShellWindow* caller = app.window_of(webkit_uri_scheme_request_get_web_view(request));
        CallHead const head{
            .method = method ? method : "GET",
            .address = webkit_uri_scheme_request_get_uri(request),
            .window = caller ? std::optional<std::string_view>(caller->plan.label) : std::nullopt,
        };
        // Decided before the engine converts and copies every header.
        auto start = start_call(head);
        if (!start) {
            finish(request, 400, "application/json", to_compact(Json(start.error_text())), head_rejection_headers());
            return;
        }
        SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
        // A request without an Origin header is treated as the literal null, which classify_origin
        // refuses.
        std::string const origin(header_of(in, "Origin").value_or("null"));
        CallHeaders const taken{
            .origin_header = origin,
            .args_header = header_of(in, std::string(ARGS_HEADER).c_str()),
            .declares_body = header_of(in, "Content-Type").has_value(),
        };
        auto verdict = decide_call(*start, taken, app.plan.grants ? &*app.plan.grants : nullptr);
        auto reply = [request, headers = call_response_headers(origin)](Outcome outcome) {
            finish(request, outcome.ok ? 200 : 400, "application/json", std::move(outcome.json), headers);
        };
        // A refused call still goes through a CommandCall with empty arguments, so the refusal is
        // answered once, with the call's response headers.
        if (!verdict.arguments) {
            call.emplace(verdict.command, CallArguments{}, &app.store, reply);
            call->reject(verdict.arguments.error_text());
        } else {
            call.emplace(verdict.command, std::move(*verdict.arguments), &app.store, reply);
            // caller is set here: start_call refuses any request whose web view belongs to no
            // shell window.
            dispatch(app, *caller, *call);
        }
    };
    // thrown_by runs answer and gives text when it throws.
    if (auto failed = thrown_by(answer, "the command failed")) {
        try {
            // Before the call exists, the request itself is failed directly.
            if (call)
                call->reject(*failed);
            else
                fail_request(request, *failed);
        } catch (...) {
            // Nothing more can be said; the process goes on.
        }
    }
}

}  // namespace talvern::window_shell
