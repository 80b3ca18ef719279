// Every area of the double, in order. Each area is a module whose default
// export may carry:
//   name                      its name, for messages
//   state(state)              adds the area's own entries to a fresh state
//   seed(state, data)         takes the area's part of a seed object
//   routes                    [{ op, method, path, auth, cors, handler(ctx) }]
//   bootstrap(state, ctx, doc) adds the area's entries to the bootstrap document
// To add operations, write ops/<area>.mjs and list it here.
import ops from "./ops.mjs";
import root from "./root.mjs";
import session from "./session.mjs";
import desk from "./desk.mjs";
import accounts from "./accounts.mjs";
import settings from "./settings.mjs";
import drafts from "./drafts.mjs";

export const areas = [session, root, ops, desk, accounts, settings, drafts];
