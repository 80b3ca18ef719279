// Matches "/api/users/:id/role"-style patterns; a parameter is one path segment.
export function compile(pattern) {
  const names = [];
  const source = pattern
    .split("/")
    .map((seg) => {
      if (seg.startsWith(":")) {
        names.push(seg.slice(1));
        return "([^/]+)";
      }
      return seg.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    })
    .join("/");
  const re = new RegExp(`^${source}$`);
  return (path) => {
    const m = re.exec(path);
    if (!m) return null;
    const params = {};
    names.forEach((name, i) => (params[name] = decodeURIComponent(m[i + 1])));
    return params;
  };
}

export function buildRoutes(areas) {
  const routes = [];
  const seen = new Set();
  for (const area of areas) {
    for (const route of area.routes ?? []) {
      const key = `${route.method} ${route.path}`;
      if (seen.has(key)) throw new Error(`desk-host: ${key} registered twice (${area.name})`);
      seen.add(key);
      routes.push({ ...route, area: area.name, match: compile(route.path) });
    }
  }
  return routes;
}

export function findRoute(routes, method, path) {
  let pathMatched = false;
  for (const route of routes) {
    const params = route.match(path);
    if (!params) continue;
    pathMatched = true;
    if (route.method === method || (method === "HEAD" && route.method === "GET")) {
      return { route, params };
    }
  }
  return { route: null, pathMatched };
}
