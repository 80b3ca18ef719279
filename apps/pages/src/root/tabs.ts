export const TOP_TABS = [
  { id: "desk", label: "Desk" },
  { id: "monitors", label: "Monitors" },
  { id: "ops", label: "Ops" },
  { id: "setup", label: "Setup" },
] as const;

export type TabId = (typeof TOP_TABS)[number]["id"];
