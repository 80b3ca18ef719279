import { memo, useCallback } from "react";
import { OpsBadge } from "./OpsBadge";
import { RowBlocks } from "../widgets/RowBlocks";
import type { OpsJob } from "./types";

// What a row takes before it is drawn.
const ROW_PX = 64;

function OpsJobsView({ jobs }: { jobs: OpsJob[] }) {
  const row = useCallback(
    (job: OpsJob, i: number) => (
      <div key={`${job.id}-${i}`} className="row">
        <div>
          <strong>{job.id}</strong>
          <div className="faint">{job.level ?? ""}</div>
        </div>
        <OpsBadge status={job.status} />
      </div>
    ),
    [],
  );
  return (
    <div className="card">
      <h2>Jobs</h2>
      {jobs.length === 0 ? (
        <p className="faint">No whisper jobs this host life.</p>
      ) : (
        <RowBlocks rows={jobs} rowPx={ROW_PX} renderRow={row} />
      )}
    </div>
  );
}

export const OpsJobs = memo(OpsJobsView);
