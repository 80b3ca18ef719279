// What the desk page's root calls beside the session: the posting-account
// switch of the top bar and the newest version on the update feed.
import { fail } from "../lib/http.mjs";

export default {
  name: "root",

  state(state) {
    // The update feed as the host reads it; null: the feed is not reachable.
    state.update = { version: "0.3.0", notes: "" };
  },

  // Seeds: { update: { version, notes } or null }.
  seed(state, data) {
    if (data.update !== undefined) state.update = data.update;
  },

  routes: [
    {
      op: "selectAccount",
      method: "POST",
      path: "/api/accounts/select",
      handler(ctx) {
        const { state, body } = ctx;
        const account = state.accounts.find((a) => a.id === body.id);
        if (!account) fail(404, "no such posting account");
        if (account.status !== "active") fail(409, "that posting account is not active");
        state.workspace.active_account_id = account.id;
        return { ok: true, account };
      },
    },
    {
      op: "latestUpdate",
      method: "GET",
      path: "/api/update/latest",
      handler(ctx) {
        const update = ctx.state.update;
        if (!update) fail(502, "could not reach update feed");
        return { version: update.version, notes: update.notes ?? "" };
      },
    },
  ],
};
