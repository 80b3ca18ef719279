// The root's own records; what it shares with the views is in shared/.

export interface UpdateNotice {
  current: string;
  latest: string;
  newer: boolean;
  notes: string;
}
