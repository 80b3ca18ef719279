// Placeholder root: the desk web UI's root replaces it.
export default function App() {
  return <div className="app">TALVERN</div>;
}
