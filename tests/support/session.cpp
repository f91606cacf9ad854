// The headless session harness.
