// Stand-in until branch context lands: one page and every origin admitted
// from loopback only.
#include "shell/app_spec.hpp"

#include "window_shell/bridge_script.hpp"

namespace talvern {

namespace {
// The splash page takes any pending join record, stores its desk address when it has one, then
// asks for the desk address, with the loopback host origin as the default. It polls /api/session
// up to 20 times, 1.2 s each with 400 ms between tries, and on the first OK reply replaces itself
// with the desk plus handle, invite and from in the query. Failed invokes become null, so each
// step is optional; after the last try it shows the desk as offline.
constexpr char kSplash[] =
    R"HTML(<!doctype html><html lang="en"><head><meta charset="utf-8"><title>TALVERN</title></head>
<body><p id="status">Opening desk…</p><script>
(async function () {
  const invoke = (c, a) => window.__WINDOW_SHELL__.core.invoke(c, a).catch(() => null);
  let qs = new URLSearchParams();
  const join = await invoke('take_join');
  if (join && typeof join === 'object') {
    if (join.handle) qs.set('handle', join.handle);
    if (join.invite) qs.set('invite', join.invite);
    if (join.desk) await invoke('set_desk_url', { url: join.desk });
  }
  await invoke('is_studio');
  const desk = ((await invoke('get_desk_url')) || 'http://127.0.0.1:7461').replace(/\/$/, '');
  qs.set('from', 'splash');
  for (let i = 0; i < 20; i++) {
    try {
      const r = await fetch(desk + '/api/session', { signal: AbortSignal.timeout(1200) });
      if (r.ok) return location.replace(desk + '/?' + qs.toString());
    } catch (e) {}
    await new Promise((r) => setTimeout(r, 400));
  }
  document.getElementById('status').textContent = 'Desk is offline';
})();
</script></body></html>)HTML";
}  // namespace

Result<window_shell::ShellSpec> app_spec() {
    window_shell::ShellSpec spec;
    spec.identifier = "com.quenlow.talvern";
    spec.product_name = "TALVERN";
    spec.version = "0.3.0";
    window_shell::WindowSpec main;
    main.start_page = "splash.html";
    main.title = "TALVERN";
    main.width = 1440;
    main.height = 900;
    main.min_width = 1100;
    main.min_height = 700;
    // One window only; its start page is answered by serve below.
    spec.windows.push_back(main);
    spec.bridge_scripts.emplace_back(window_shell::bridge_script());
    // Every requested path gets this same splash page; its policy lets the inline script run and
    // fetch over http and https.
    spec.serve = [](std::string_view) -> std::optional<window_shell::ServedPage> {
        return window_shell::ServedPage{200, "text/html", kSplash,
                                        "default-src 'self' ipc: http: https:; script-src 'self' 'unsafe-inline'"};
    };
    // Calls from pages the shell serves itself are admitted, and so are those from any URL that
    // begins with the loopback address, on any port.
    spec.admits = [](window_shell::CallSite const& site) {
        return site.origin == window_shell::CallOrigin::local || site.url.starts_with("http://127.0.0.1");
    };
    return spec;
}

}  // namespace talvern
