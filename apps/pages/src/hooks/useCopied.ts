import { useCallback, useEffect, useRef, useState } from "react";

/**
 * A copied state that lasts `ms` after each mark. Every mark starts its own
 * timer, and the state ends when any timer runs out. The timers live in a ref
 * and are cleared when the component goes away.
 */
export function useCopied(ms = 1200): [copied: boolean, markCopied: () => void] {
  const [copied, setCopied] = useState(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const markCopied = useCallback(() => {
    setCopied(true);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setCopied(false);
    }, ms);
    timers.current.add(timer);
  }, [ms]);

  return [copied, markCopied];
}
