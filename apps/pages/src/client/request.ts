// The request function of the host's HTTP API (JSON under "/api" on the page's
// own origin, with the browser's credentials), the raw upload and the two
// address builders.
import { readUploadAnswer } from "./answers";
import type { UploadAnswer } from "./types";

/**
 * `strict`: a 2xx answer whose body is not JSON (an empty body aside) fails
 * instead of counting as the empty object, for a document that stands for the
 * desk's whole state, which an empty object would wipe out.
 */
export type RequestOptions = {
  method?: string;
  body?: string;
  strict?: boolean;
  /** Ends the request, and fails it, when aborted (a poll that ended). */
  signal?: AbortSignal;
};

const JSON_TYPE = "application/json";

export const NOT_JSON = "The host answered the desk's load with something that is not JSON.";
export const NOT_OBJECT = "The host answered the desk's load with JSON that is not an object.";
export const REDIRECTED =
  "The host answered with a redirect to another page, not with the desk's answer.";
export const WEB_PAGE = "The host answered with a web page, not with the desk's answer.";

// The host answers in JSON; a web page in its place comes from a sign-in
// portal or a proxy, which has not passed the request on.
function isWebPage(response: Response): boolean {
  const type = response.headers.get("content-type") ?? "";
  return type.split(";")[0].trim().toLowerCase() === "text/html";
}

// Reads an answer: its body as JSON (anything else counts as the empty
// object), a non-2xx status as an error carrying the host's text. An answer
// reached through a redirect (a sign-in portal, another server) is never the
// operation's, whatever its status, and neither is a web page answered as a
// success. An empty success is no page, whatever its label: web frameworks
// call an empty reply "text/html" by default.
async function judge<T>(response: Response, strict = false): Promise<T> {
  if (response.redirected) throw new Error(REDIRECTED);
  const body = await response.text();
  if (response.ok && isWebPage(response) && body !== "") throw new Error(WEB_PAGE);
  let data: unknown;
  try {
    data = JSON.parse(body);
  } catch {
    if (strict && response.ok && body !== "") throw new Error(NOT_JSON);
    data = {};
  }
  if (data === null || typeof data !== "object" || Array.isArray(data)) {
    if (strict && response.ok && body !== "") throw new Error(NOT_OBJECT);
    data = {};
  }
  if (!response.ok) {
    const error = (data as { error?: unknown }).error;
    throw new Error(typeof error === "string" && error !== "" ? error : response.statusText);
  }
  return data as T;
}

export async function apiFetch<T = Record<string, any>>(
  path: string,
  options: RequestOptions = {},
): Promise<T> {
  const response = await fetch(path, {
    method: options.method ?? "GET",
    body: options.body,
    headers: { "content-type": JSON_TYPE },
    credentials: "include",
    signal: options.signal,
  });
  return judge<T>(response, options.strict);
}

export function downloadUrl(path: string): string {
  return "/api/clips/download?src=" + encodeURIComponent(path);
}

// The trim player's media address; the video element sends the credentials.
export function mediaUrl(path: string): string {
  return "/api/media?src=" + encodeURIComponent(path);
}

// The raw upload: the file itself as the body and its name, unencoded, in
// "x-filename". No content type of ours: the browser sends the file's own.
export async function uploadClip(file: File): Promise<UploadAnswer> {
  const response = await fetch("/api/clips/upload", {
    method: "POST",
    body: file,
    headers: { "x-filename": file.name },
    credentials: "include",
  });
  return readUploadAnswer(await judge<unknown>(response));
}
