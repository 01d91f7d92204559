"""Resident memory of the agent before and after it printed a big batch of jobs (bench/run).

One agent, the default printer (no routed printers, so no pauses), the stand-in service at a
short poll interval: VmRSS once idle, then N jobs posted at once and printed by the fake print
tool, then VmRSS once every job is confirmed and a few empty polls went by.
"""

import time

POLL_MS = 500  # the stand-in service's interval in this case
SETTLE_S = 3  # idle time before each reading


def _rss_mb(read_kb, pid):
    return read_kb(pid, "VmRSS") / 1024.0


def _downloads(service):
    """Invoice downloads the service was asked for, failed ones included."""
    return service.state()["kindCounts"].get("printPage", 0)


def _quiet(service, limit_s, error):
    """Waits until the agent has asked for no invoice for a few polls."""
    end = time.monotonic() + limit_s
    last, since = None, time.monotonic()
    while time.monotonic() - since < SETTLE_S:
        total = _downloads(service)
        if total != last:
            last, since = total, time.monotonic()
        if time.monotonic() > end:
            raise error("the agent kept downloading for %.0f s" % limit_s)
        time.sleep(0.5)


def measure(agent, service, jobs, next_id, make_job, read_kb, error, fail_downloads=False):
    """Idle VmRSS, then jobs printed (or, with fail_downloads, their downloads failing at once).

    Read from the service's state, not the log, which is hidden in one of the runs. Returns the
    readings and how long the batch took from its posting to its last confirmation (with failing
    downloads: to the service's answer to as many invoice downloads as there are jobs).
    """
    pid = agent.proc.pid
    end = time.monotonic() + 15
    while service.state()["requestCount"] < 2:
        if time.monotonic() > end or not agent.alive():
            raise error("the agent did not poll within 15 s")
        time.sleep(0.1)
    time.sleep(SETTLE_S)
    idle = _rss_mb(read_kb, pid)
    ids = [next_id() for _ in range(jobs)]
    asked = _downloads(service)
    if fail_downloads:
        service.set_fault("printPage", "status", count=-1, status=404, body="gone")
    polls = service.state()["kindCounts"].get("poll", 0)
    posted = time.monotonic()
    service.add_jobs([make_job(i) for i in ids])
    limit = 60 + jobs * 0.2
    if fail_downloads:
        # Failed jobs stay listed and would be taken again, reply after reply: once one poll has
        # carried them, later polls are answered with an empty list.
        while service.state()["kindCounts"].get("poll", 0) == polls:
            if time.monotonic() - posted > 30:
                raise error("no poll within 30 s of posting the jobs")
            time.sleep(0.05)
        service.set_fault("poll", "status", count=-1, status=200, body="[]")
    while True:
        if fail_downloads:
            if _downloads(service) - asked >= jobs:
                break
        elif set(ids) <= set(service.state()["confirmedIds"]):
            break
        if time.monotonic() - posted > limit or not agent.alive():
            raise error("%d jobs not all done within %.0f s" % (jobs, limit))
        time.sleep(1)
    took = time.monotonic() - posted
    if fail_downloads:
        service.clear_jobs()
        service.clear_fault("printPage")
        service.clear_fault("poll")
    _quiet(service, limit, error)
    if not agent.alive():
        raise error("agent ended after the batch")
    return {"jobs": jobs, "idle_mb": idle, "after_mb": _rss_mb(read_kb, pid),
            "hwm_mb": read_kb(pid, "VmHWM") / 1024.0, "seconds": took}
