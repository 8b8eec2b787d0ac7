"""How the benchmark scripts write their results."""

import json
import os


def write_results(stem, lines, results):
    """Writes the tables' lines to <stem>.md and the results to <stem>.json,
    and prints the tables."""
    os.makedirs(os.path.dirname(os.path.abspath(stem)), exist_ok=True)
    with open(stem + ".md", "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(stem + ".json", "w") as f:
        json.dump(results, f, indent=2)
    print("\n".join(lines))
