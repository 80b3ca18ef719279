// The composer's operations beside the draft itself (which the desk area
// keeps per clip): grammar findings with a revised text, composed proposals,
// Send to X, the host's pasteboard and the agent's chat. Grammar, compose and
// the agent need the xAI connection, as the composing gate says.
import { fail } from "../lib/http.mjs";
import { attachedClip } from "./desk.mjs";
import { gateOpen } from "./settings.mjs";

const MISSPELT = {
  teh: "the",
  recieve: "receive",
  seperate: "separate",
  definately: "definitely",
  occured: "occurred",
  untill: "until",
  wich: "which",
  goverment: "government",
};

// Findings on a text, each with where it starts; none overlap.
export function findIssues(text) {
  const found = [];
  const add = (at, from, to, reason) => found.push({ at, from, to, reason });
  for (const m of text.matchAll(/\b(\w+) \1\b/gi))
    add(m.index, m[0], m[1], "repeated word");
  for (const m of text.matchAll(/\b\w+\b/g)) {
    const word = m[0].toLowerCase();
    const fix = Object.hasOwn(MISSPELT, word) ? MISSPELT[word] : null;
    if (fix) add(m.index, m[0], fix, "spelling");
    else if (m[0] === "i")
      add(m.index, "i", "I", "the pronoun I is capitalised");
  }
  for (const m of text.matchAll(/ {2,}/g))
    add(m.index, m[0], " ", "double space");
  const end = /(\S+)\s*$/.exec(text);
  if (end && !/[.!?…"”)]$/.test(end[1]))
    add(end.index, end[1], `${end[1]}.`, "the last sentence has no full stop");
  found.sort((a, b) => a.at - b.at);
  const kept = [];
  for (const issue of found) {
    const last = kept[kept.length - 1];
    if (!last || issue.at >= last.at + last.from.length) kept.push(issue);
  }
  return kept.map((issue, i) => ({ id: `g${i + 1}`, ...issue }));
}

export function applyAll(text, issues) {
  let out = text;
  for (const issue of [...issues].sort((a, b) => b.at - a.at)) {
    out =
      out.slice(0, issue.at) +
      issue.to +
      out.slice(issue.at + issue.from.length);
  }
  return out;
}

function extraOf(state, clip) {
  const key = clip?.path ?? "";
  let extra = state.drafts.get(key);
  if (!extra) {
    extra = { issues: [], revised: "", proposals: [], thread: [] };
    state.drafts.set(key, extra);
  }
  return extra;
}

function needGate(ctx) {
  if (!gateOpen(ctx.state)) fail(409, "needs xAI connection");
}

function attached(ctx) {
  const clip = attachedClip(ctx.state);
  if (!clip) fail(400, "no clip attached");
  return clip;
}

function recheck(extra, body) {
  extra.issues = findIssues(body);
  extra.revised = extra.issues.length > 0 ? applyAll(body, extra.issues) : "";
}

const sentences = (text) =>
  text
    .match(/[^.!?]+[.!?]*/g)
    ?.map((s) => s.trim())
    .filter(Boolean) ?? [];
const tapeText = (clip) =>
  (clip.tape ?? [])
    .map((cue) => cue.text ?? "")
    .join(" ")
    .trim();
const clipTo = (text, n) =>
  text.length <= n ? text : `${text.slice(0, n - 1).trimEnd()}…`;

function composerOf(clip, extra) {
  return {
    body: clip.draft,
    proposals: extra.proposals,
    revised: extra.revised,
    issues: extra.issues,
  };
}

function agentReply(clip, prompt) {
  const draft = clip.draft.trim();
  const source = draft || tapeText(clip);
  if (/\b(short|shorter|tight|tighten|trim)\b/i.test(prompt) && draft) {
    return {
      reply: "Tightened it to the first sentence.",
      body: sentences(draft)[0] ?? draft,
    };
  }
  if (/\b(rewrite|draft|write)\b/i.test(prompt) && source) {
    const body = clipTo(sentences(source).slice(0, 2).join(" "), 280);
    return { reply: "Here is a fresh draft from what we have.", body };
  }
  if (/\b(headline|title)\b/i.test(prompt) && source) {
    return { reply: `Headline: ${clipTo(sentences(source)[0] ?? source, 80)}` };
  }
  return {
    reply: draft
      ? `The draft has ${draft.length} characters. Ask me to tighten, rewrite or suggest a headline.`
      : "There is no draft yet. Ask me to write one from the tape.",
  };
}

export default {
  name: "drafts",

  state(state) {
    state.drafts = new Map(); // clip path -> { issues, revised, proposals, thread }
    state.pasteboard = []; // texts the host put on its Mac's pasteboard
    state.sent = []; // drafts handed on for X
  },

  routes: [
    {
      op: "grammar",
      method: "POST",
      path: "/api/composer/grammar",
      handler(ctx) {
        needGate(ctx);
        const clip = attached(ctx);
        const body = String(ctx.body.body ?? "");
        if (body.trim() === "") fail(400, "the draft is empty");
        recheck(extraOf(ctx.state, clip), body);
        return { ok: true };
      },
    },
    {
      op: "check",
      method: "POST",
      path: "/api/composer/check",
      handler: (ctx) => ({ issues: findIssues(String(ctx.body.body ?? "")) }),
    },
    {
      op: "applyIssue",
      method: "POST",
      path: "/api/composer/apply-issue",
      handler(ctx) {
        const clip = attached(ctx);
        const extra = extraOf(ctx.state, clip);
        const issue = ctx.body.issue ?? {};
        const from = String(issue.from ?? "");
        const to = String(issue.to ?? "");
        // Works on the saved draft: where the finding was, else its first occurrence.
        let at =
          Number.isInteger(issue.at) && clip.draft.startsWith(from, issue.at)
            ? issue.at
            : clip.draft.indexOf(from);
        if (from === "" || at < 0)
          fail(409, "that text is no longer in the draft");
        clip.draft =
          clip.draft.slice(0, at) + to + clip.draft.slice(at + from.length);
        recheck(extra, clip.draft);
        return { composer: composerOf(clip, extra) };
      },
    },
    {
      op: "applyRevised",
      method: "POST",
      path: "/api/composer/apply-revised",
      handler(ctx) {
        const clip = attached(ctx);
        const extra = extraOf(ctx.state, clip);
        if (extra.revised === "") fail(409, "no revised text to use");
        clip.draft = extra.revised;
        extra.revised = "";
        extra.issues = [];
        return { composer: composerOf(clip, extra) };
      },
    },
    {
      op: "propose",
      method: "POST",
      path: "/api/composer/propose",
      handler(ctx) {
        needGate(ctx);
        const clip = attached(ctx);
        const source = String(ctx.body.body ?? "").trim() || tapeText(clip);
        if (source === "") fail(400, "nothing to compose from");
        const lead = sentences(source);
        const extra = extraOf(ctx.state, clip);
        extra.proposals = [
          {
            id: "p1",
            label: "Straight",
            body: clipTo(lead.slice(0, 2).join(" "), 280),
          },
          { id: "p2", label: "Short", body: clipTo(lead[0] ?? source, 140) },
          {
            id: "p3",
            label: "With the clip",
            body: clipTo(`${clip.label}: ${lead[0] ?? source}`, 280),
          },
        ];
        return { proposals: extra.proposals };
      },
    },
    {
      op: "copy",
      method: "POST",
      path: "/api/composer/copy",
      handler(ctx) {
        const { state } = ctx;
        const clip = attached(ctx);
        if (clip.draft.trim() === "") fail(400, "the draft is empty");
        const account = state.accounts.find(
          (a) => a.id === state.workspace.active_account_id,
        );
        if (!account || account.status !== "active")
          fail(409, "no posting account in use");
        state.sent.push({
          clip: clip.path,
          body: clip.draft,
          account: account.handle,
          at: Date.now(),
        });
        state.pasteboard.push(clip.draft);
        return { ok: true };
      },
    },
    {
      op: "load",
      method: "POST",
      path: "/api/composer/load",
      handler(ctx) {
        const clip = attached(ctx);
        return { composer: composerOf(clip, extraOf(ctx.state, clip)) };
      },
    },
    {
      op: "clipboard",
      method: "POST",
      path: "/api/composer/clipboard",
      handler(ctx) {
        const text = ctx.body.body;
        if (typeof text !== "string") fail(400, "body must be a text");
        ctx.state.pasteboard.push(text);
        return { ok: true };
      },
    },
    {
      op: "agent",
      method: "GET",
      path: "/api/agent",
      handler(ctx) {
        const extra = extraOf(ctx.state, attachedClip(ctx.state));
        return { thread: { messages: extra.thread } };
      },
    },
    {
      op: "chat",
      method: "POST",
      path: "/api/agent/chat",
      handler(ctx) {
        needGate(ctx);
        const clip = attached(ctx);
        const prompt = String(ctx.body.prompt ?? "").trim();
        if (prompt === "") fail(400, "say something first");
        const extra = extraOf(ctx.state, clip);
        const { reply, body } = agentReply(clip, prompt);
        extra.thread.push(
          { role: "user", content: prompt },
          { role: "assistant", content: reply },
        );
        const answer = { thread: { messages: extra.thread } };
        if (body !== undefined) {
          clip.draft = body;
          answer.composer = { body };
        }
        return answer;
      },
    },
  ],

  bootstrap(state, ctx, doc) {
    const clip = attachedClip(state);
    if (!clip) return;
    const extra = extraOf(state, clip);
    doc.composer = {
      ...doc.composer,
      proposals: extra.proposals,
      revised: extra.revised,
      issues: extra.issues,
    };
  },
};
