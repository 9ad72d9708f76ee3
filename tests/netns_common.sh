# What the namespace suites share; sourced, not run. A suite that cannot make its namespaces
# exits 77, which CTest counts as skipped, with the reason.
skip() {
    echo "skipped: $*"
    exit 77
}

[ "$(id -u)" -eq 0 ] || skip "needs root to create network namespaces"
command -v ip >/dev/null || skip "iproute2 is not installed"
