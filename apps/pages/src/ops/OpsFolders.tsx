export function OpsFolders({
  folders,
  bridge,
  onOpen,
}: {
  folders: string[];
  bridge: boolean;
  onOpen: (id: string) => void;
}) {
  return (
    <div className="card">
      <h2>Folders</h2>
      <div className="actions">
        {folders.map((id) => (
          <button
            key={id}
            type="button"
            className="btn"
            disabled={!bridge}
            onClick={() => onOpen(id)}
          >
            {id}
          </button>
        ))}
      </div>
      {!bridge && <p className="faint">Open in Finder from the Mac app.</p>}
    </div>
  );
}
