import { Component, type ReactNode } from "react";
import { failureText } from "../shared/failureText";

interface Props {
  children: ReactNode;
}

interface State {
  failure: unknown;
  failed: boolean;
}

/**
 * Catches a failure while a tab's view renders, so the rest of the desk keeps
 * working: it shows the failure and lets the user build the view again. React
 * catches render failures only in a class component.
 */
export class ViewBoundary extends Component<Props, State> {
  state: State = { failure: null, failed: false };

  static getDerivedStateFromError(failure: unknown): State {
    return { failure, failed: true };
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <section className="main rise" role="alert">
        <h1>This view stopped</h1>
        <p className="issue">{failureText(this.state.failure)}</p>
        <p className="lede">The other tabs keep working.</p>
        <div className="actions">
          <button
            type="button"
            className="btn"
            onClick={() => this.setState({ failure: null, failed: false })}
          >
            Try again
          </button>
        </div>
      </section>
    );
  }
}
