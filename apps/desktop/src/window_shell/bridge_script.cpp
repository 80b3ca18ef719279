/*
 * Builds the JavaScript bridge for pages. The script installs frozen, non-configurable window
 * objects for calling commands and for listening to and emitting events. Commands go as POST
 * requests to the call prefix, with their arguments as base64 in a header. Event payloads arrive
 * through dispatch, called with JSON text. bridge_script fills the script's three placeholders
 * with the wire constants.
 */
#include "window_shell/bridge_script.hpp"

#include <utility>

#include "support/json.hpp"
#include "window_shell/wire.hpp"

namespace talvern::window_shell {

namespace {

// Arguments given as an ArrayBuffer or typed array go as their raw bytes, flagged by the raw
// marker query. Anything else goes as UTF-8 JSON, and undefined as {}. toBase64 works in
// 0x8000-byte chunks to bound the argument count of apply. Failed answers reject with a string. A
// listener is stored only after the listen call succeeds, and the id sent to the shell is the one
// dispatch reports.
constexpr std::string_view BRIDGE = R"JS((function () {
  'use strict';
  if (window.__WINDOW_SHELL_INTERNALS__) return;
  // Taken before any page script runs: a page that replaces a built-in or
  // a prototype's method changes nothing of how its listeners are kept or
  // its events are read.
  var uncurry = Function.prototype.bind.bind(Function.prototype.call);
  var create = Object.create;
  var parseJson = JSON.parse;
  var then = uncurry(Promise.prototype.then);
  var logError = uncurry(console.error);
  var console_ = console;
  // Handler id -> { event, handler }, without a prototype to look up.
  var listeners = create(null);
  var nextId = 1;

  function readAnswer(response) {
    return response.text().then(function (text) {
      var value;
      try { value = JSON.parse(text); } catch (e) { value = text; }
      if (response.ok) return value;
      throw typeof value === 'string' ? value : JSON.stringify(value);
    });
  }

  // The arguments travel in a header, as base64 of their bytes: the shell
  // never reads a call's body.
  function toBase64(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  function invoke(cmd, args) {
    var raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    var carried;
    try {
      var bytes = args instanceof ArrayBuffer ? new Uint8Array(args)
        : raw ? new Uint8Array(args.buffer, args.byteOffset, args.byteLength)
        : new TextEncoder().encode(JSON.stringify(args === undefined ? {} : args));
      carried = toBase64(bytes);
    } catch (e) {
      return Promise.reject(String(e && e.message || e));
    }
    var address = __WINDOW_SHELL_CALL_PREFIX__ + encodeURIComponent(String(cmd)) +
      (raw ? '?' + __WINDOW_SHELL_RAW_MARKER__ : '');
    return fetch(address, {
      method: 'POST',
      headers: [[__WINDOW_SHELL_ARGS_HEADER__, carried]],
      cache: 'no-store',
      credentials: 'omit'
    }).then(readAnswer, function (e) { throw String(e && e.message || e); });
  }

  // The shell hands over the payload as the JSON text its sender wrote.
  function dispatch(event, text) {
    var payload;
    try { payload = parseJson(text); } catch (e) { logError(console_, e); return; }
    for (var id in listeners) {
      var entry = listeners[id];
      if (entry.event !== event) continue;
      var handler = entry.handler;
      try { handler({ event: event, id: entry.id, payload: payload }); } catch (e) { logError(console_, e); }
    }
  }

  function listen(event, handler) {
    var id = nextId++;
    return then(invoke('plugin:event|listen', { event: event, handler: id }), function () {
      var entry = create(null);
      entry.event = event;
      entry.handler = handler;
      entry.id = id;
      listeners[id] = entry;
      return function unlisten() {
        delete listeners[id];
        return invoke('plugin:event|unlisten', { event: event, eventId: id });
      };
    });
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
  }

  Object.defineProperty(window, '__WINDOW_SHELL_INTERNALS__', {
    value: Object.freeze({ invoke: invoke, dispatch: dispatch }),
    configurable: false, enumerable: false, writable: false
  });
  Object.defineProperty(window, '__WINDOW_SHELL__', {
    value: Object.freeze({
      core: Object.freeze({ invoke: invoke }),
      event: Object.freeze({ listen: listen, emit: emit })
    }),
    configurable: false, enumerable: false, writable: false
  });
})();
)JS";

}  // namespace

std::string bridge_script() {
    // Each placeholder stands once in the script and becomes a string literal.
    std::pair<std::string_view, std::string_view> const literals[] = {
        {"__WINDOW_SHELL_CALL_PREFIX__", CALL_PREFIX},
        {"__WINDOW_SHELL_RAW_MARKER__", RAW_MARKER},
        {"__WINDOW_SHELL_ARGS_HEADER__", ARGS_HEADER},
    };
    std::string script(BRIDGE);
    // Only the first occurrence of each placeholder is replaced, and a placeholder not found is
    // skipped.
    for (auto const& [placeholder, value] : literals)
        if (auto const at = script.find(placeholder); at != std::string::npos)
            script.replace(at, placeholder.size(), to_compact(Json(std::string(value))));
    return script;
}

}  // namespace talvern::window_shell
