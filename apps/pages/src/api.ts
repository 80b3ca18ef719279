// The desk's two channels to the outside: the host's HTTP API and the
// page-script commands of the application window (and the Ops tab's host
// control over them). The screens import them from here; client/ holds the
// types, the request function, the operation table and the bridges apart.
export type * from "./client/types";
export { apiFetch, downloadUrl, mediaUrl, uploadClip, type RequestOptions } from "./client/request";
export { api, clipGate } from "./client/operations";
export {
  CLIP_REQUESTS,
  CLIP_UNKNOWN,
  HAND_OVER_BOUND,
  createClipGate,
  refused,
  type ClipGate,
  type ClipRequest,
  type GateState,
  type HandOverHow,
} from "./client/clipGate";
export { invokeNative } from "./client/native";
export { hasBridge, hostControl, type HostStatus } from "./client/hostBridge";
