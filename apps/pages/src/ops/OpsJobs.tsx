import { OpsBadge } from "./OpsBadge";
import type { OpsJob } from "./types";

export function OpsJobs({ jobs }: { jobs: OpsJob[] }) {
  return (
    <div className="card">
      <h2>Jobs</h2>
      {jobs.length === 0 ? (
        <p className="faint">No whisper jobs this host life.</p>
      ) : (
        jobs.map((job, i) => (
          <div key={`${job.id}-${i}`} className="row">
            <div>
              <strong>{job.id}</strong>
              <div className="faint">{job.level ?? ""}</div>
            </div>
            <OpsBadge status={job.status} />
          </div>
        ))
      )}
    </div>
  );
}
