#include "window_shell/bridge_script.hpp"

#include <utility>

#include "support/json.hpp"
#include "window_shell/wire.hpp"

namespace talvern::window_shell {

namespace {

constexpr std::string_view BRIDGE = R"JS((function () {
  'use strict';
  if (window.__WINDOW_SHELL_INTERNALS__) return;
  var listeners = new Map();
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

  function dispatch(event, payload, id) {
    var set = listeners.get(event);
    if (!set) return;
    set.forEach(function (entry) {
      if (id !== undefined && entry.id !== id) return;
      try { entry.handler({ event: event, id: entry.id, payload: payload }); } catch (e) { console.error(e); }
    });
  }

  function listen(event, handler) {
    var id = nextId++;
    return invoke('plugin:event|listen', { event: event, handler: id }).then(function () {
      if (!listeners.has(event)) listeners.set(event, new Set());
      var entry = { id: id, handler: handler };
      listeners.get(event).add(entry);
      return function unlisten() {
        var set = listeners.get(event);
        if (set) set.delete(entry);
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
    for (auto const& [placeholder, value] : literals)
        if (auto const at = script.find(placeholder); at != std::string::npos)
            script.replace(at, placeholder.size(), to_compact(Json(std::string(value))));
    return script;
}

}  // namespace talvern::window_shell
