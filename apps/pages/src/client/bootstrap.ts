// The bootstrap and session documents as far as they can be read, so that one
// malformed answer never takes the desk down. Records without a usable id (or
// a clip without a path) are left out: nothing could be done with them.
import {
  defined,
  list,
  optBool,
  optId,
  optList,
  optNumber,
  optRecord,
  optText,
  optTexts,
  record,
  type Fields,
} from "./read";
import type {
  Account,
  Bootstrap,
  Can,
  Clip,
  Composer,
  Connection,
  DeskInfo,
  Issue,
  Monitor,
  Presence,
  Proposal,
  SessionDoc,
  Stt,
  SttLevel,
  User,
} from "./types";

function readUser(f: Fields): User | null {
  const id = optId(f.id);
  if (id === undefined) return null;
  return defined({
    id,
    handle: optText(f.handle),
    display: optText(f.display),
    role: optText(f.role),
  });
}

function readAccount(f: Fields): Account | null {
  const id = optId(f.id);
  if (id === undefined) return null;
  return defined({
    id,
    handle: optText(f.handle),
    name: optText(f.name),
    status: optText(f.status),
  });
}

function readCan(f: Fields): Can {
  const can: Can = {};
  for (const key of ["accounts", "members", "connections", "app", "monitors", "ops"] as const) {
    can[key] = Boolean(f[key]);
  }
  return can;
}

function readPresence(f: Fields): Presence {
  const lock = optRecord(f.composer_lock, (l) =>
    defined({ user_id: optId(l.user_id), display: optText(l.display), handle: optText(l.handle) }),
  );
  const job = optRecord(f.tape_job, (j) =>
    defined({ status: optText(j.status), user_id: optId(j.user_id), display: optText(j.display) }),
  );
  return {
    people: list(f.people, (p) =>
      defined({ display: optText(p.display), handle: optText(p.handle) }),
    ),
    composer_lock: lock ?? null,
    tape_job: job ?? null,
  };
}

function readProposal(f: Fields): Proposal {
  return defined({
    id: optId(f.id) as Proposal["id"],
    label: optText(f.label),
    body: optText(f.body),
  });
}

export const readProposalList = (value: unknown): Proposal[] | undefined =>
  optList(value, readProposal);

// An issue goes back to the host whole on "Apply", with the fields it came with.
function readIssue(f: Fields): Issue | null {
  const id = optId(f.id);
  if (id === undefined) return null;
  const { from, to, reason, ...rest } = f;
  return {
    ...rest,
    ...defined({ id, from: optText(from), to: optText(to), reason: optText(reason) }),
  };
}

export function readComposer(f: Fields): Composer {
  return defined({
    body: optText(f.body),
    media_path: optText(f.media_path),
    source_path: optText(f.source_path),
    transcript_path: optText(f.transcript_path),
    transcript_id: optId(f.transcript_id),
    proposals: readProposalList(f.proposals),
    revised: optText(f.revised),
    issues: optList(f.issues, readIssue),
  });
}

export function readClip(f: Fields): Clip | null {
  if (typeof f.path !== "string") return null;
  return defined({
    path: f.path,
    label: optText(f.label),
    kind: optText(f.kind),
    date: optText(f.date),
    has_tape: optBool(f.has_tape),
    has_draft: optBool(f.has_draft),
    selected: optBool(f.selected),
  });
}

function readLevel(f: Fields): SttLevel | null {
  if (typeof f.id !== "string") return null;
  return defined({
    id: f.id,
    label: optText(f.label),
    ready: optBool(f.ready),
    recommended: optBool(f.recommended),
  });
}

export function readStt(f: Fields): Stt {
  return defined({
    level: optText(f.level),
    levels: optList(f.levels, readLevel),
    download: optRecord(f.download, (d) =>
      defined({
        status: optText(d.status),
        level: optText(d.level),
        pct: optNumber(d.pct),
        error: optText(d.error),
      }),
    ),
  });
}

export function readMonitor(f: Fields): Monitor | null {
  const id = optId(f.id);
  if (id === undefined) return null;
  return defined({
    id,
    label: optText(f.label),
    phase: optText(f.phase),
    enabled: optBool(f.enabled),
    running: optBool(f.running),
    last_error: optText(f.last_error),
    last_result: optRecord(f.last_result, (r) => defined({ clips: optNumber(r.clips) })),
    last_run: optText(f.last_run),
  });
}

function readConnection(f: Fields): Connection | null {
  const id = optId(f.id);
  if (id === undefined) return null;
  return defined({
    id,
    label: optText(f.label),
    status: optText(f.status),
    phase: optText(f.phase),
    detail: optText(f.detail),
    use: optText(f.use),
    custom: optBool(f.custom),
  });
}

export function readDesk(f: Fields): DeskInfo {
  return defined({
    version: optText(f.version),
    public_desk_url: optText(f.public_desk_url),
    lan: optBool(f.lan),
    lan_urls: optTexts(f.lan_urls),
    desk_url: optText(f.desk_url),
    download_url: optText(f.download_url),
  });
}

/** The bootstrap document as far as it can be read: the entries the desk relies on are always there. */
export function readBootstrap(raw: unknown): Bootstrap {
  const f = record(raw);
  const user = record(f.user);
  const workspace = optRecord(f.workspace, (w) =>
    defined({ name: optText(w.name), active_account_id: optId(w.active_account_id) }),
  );
  return defined({
    theme: optText(f.theme),
    user: defined({ id: optId(user.id) ?? "", display: optText(user.display) }),
    users: list(f.users, readUser),
    workspace,
    account: optRecord(f.account, readAccount) ?? undefined,
    active_accounts: optList(f.active_accounts, readAccount),
    accounts: optList(f.accounts, readAccount),
    can: optRecord(f.can, readCan),
    gates: defined({ propose: optText(record(f.gates).propose) }),
    presence: optRecord(f.presence, readPresence),
    composer: readComposer(record(f.composer)),
    clips: optList(f.clips, readClip),
    tape_on_file: optBool(f.tape_on_file),
    stt: optRecord(f.stt, readStt),
    monitors: optList(f.monitors, readMonitor),
    connections: list(f.connections, readConnection),
    desk: optRecord(f.desk, readDesk),
  });
}

/** The session document as far as it can be read. */
export function readSession(raw: unknown): SessionDoc {
  const f = record(raw);
  return defined({
    user: optRecord(f.user, (u) => u) ?? null,
    has_users: Boolean(f.has_users),
    loopback_user:
      optRecord(f.loopback_user, (l) => defined({ display: optText(l.display) })) ?? null,
    gate_required: Boolean(f.gate_required),
  });
}
