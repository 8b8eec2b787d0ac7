"""Helpers shared by the benchmark scripts (bench/*/*.py), written once
here. Each script puts bench/ first on sys.path and imports from zb_bench."""
