// Demo data: one studio member who may sign in as this Mac, a second member
// with a pending invite, and two posting accounts. Areas add their own keys.
export default {
  workspace: { name: "Demo desk", theme: "midnight" },
  users: [
    { handle: "ed", display: "Ed Marlow", role: "app-admin", password: "demo-desk" },
    { handle: "ann", display: "Ann Reyes", role: "editor" },
  ],
  accounts: [
    { handle: "DemoDesk", name: "Demo Desk" },
    { handle: "DemoNight", name: "Demo Night", status: "inactive" },
  ],
  loopback_user: "ed",
  invites: [{ handle: "ann", token: "demo-invite" }],
};
