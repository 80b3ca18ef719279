import { Component, type ReactNode } from "react";
import { failureText } from "../shared/failureText";
import { BrandMark } from "../widgets/BrandMark";
import { DESK_OFFLINE_TEXT } from "./NoticeBars";

interface Props {
  /** The bootstrap drawn: a new one builds the desk screen again. */
  boot: unknown;
  offline: boolean;
  /** The failure of the last reload or action, when there is one. */
  error: string | null;
  /** Loads the bootstrap again. */
  onReload: () => void;
  children: ReactNode;
}

interface State {
  failure: unknown;
  failed: boolean;
  boot: unknown;
}

/**
 * Catches a failure while the desk screen draws, top bar included. The root's
 * state (the draft, the heartbeat, the tab) lives above it and goes on; the
 * next bootstrap loaded draws the desk afresh.
 */
export class DeskBoundary extends Component<Props, State> {
  state: State = { failure: null, failed: false, boot: this.props.boot };

  static getDerivedStateFromError(failure: unknown): Partial<State> {
    return { failure, failed: true };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    if (props.boot === state.boot) return null;
    return { boot: props.boot, failure: null, failed: false };
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="app">
        <header className="topbar">
          <BrandMark />
        </header>
        <div className="main" role="alert">
          {this.props.offline && <p className="issue">{DESK_OFFLINE_TEXT}</p>}
          <p className="issue">{failureText(this.state.failure)}</p>
          {this.props.error && <p className="issue">{this.props.error}</p>}
          <div className="actions">
            <button type="button" className="btn" onClick={this.props.onReload}>
              Reload the desk
            </button>
          </div>
        </div>
      </div>
    );
  }
}
