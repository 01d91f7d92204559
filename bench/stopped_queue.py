"""The delay from a listing to a healthy printer's ticket while another queue is stopped (bench/run --stopped-queue).

Two routed printers, STOPPED then HEALTHY, are two queues of a private CUPS scheduler; STOPPED
is disabled (cupsdisable, "out of paper"), so CUPS takes its jobs and keeps them. Jobs are
posted one at a time, each once the previous one's ticket came out on HEALTHY, so every delay is
the agent's own hold-up for one job and not a queue of jobs behind each other. The delay runs
from the arrival of the first "RespText:" line that names the job (the listing) to the time of
the job's ticket in HEALTHY's capture folder (the capture backend's file, written as CUPS
finishes the job there). The jobs before it stay listed (STOPPED never prints them, so they are
never confirmed) and come first in each listing: what the agent does with them at later
listings adds to the later jobs' delays. The same delay with both queues up (BASELINE_JOBS jobs first) is the
usual one: the pause after STOPPED and the usual reply-to-print time. Every job is listed again at each later poll, since STOPPED never
prints it. Then STOPPED is enabled again: each job must come out on it once, none again on
HEALTHY, and every job be confirmed.
"""

import os
import statistics
import subprocess
import time

STOPPED = "Kitchen"
HEALTHY = "Counter"
JOBS = 3
POLL_MS = 1000  # the stand-in service's interval in this case
# A job's ticket may wait for the stopped queue's print limit (30 s) once for itself and once for
# each earlier job still listed before it; past that allowance the case fails.
LIMIT_BASE_S = 45
LIMIT_PER_HELD_S = 40
PAUSE_S = 2.0  # the agent's pause after each routed printer
BASELINE_JOBS = 2  # jobs timed the same way before STOPPED is stopped
SLACK_S = 0.5  # the goal: each delay within the slowest of both queues up, plus this


def _tickets(folder):
    """(name, mtime) of each finished document in a capture folder."""
    if not os.path.isdir(folder):
        return {}
    found = {}
    for name in os.listdir(folder):
        if name.startswith("job-") and name.endswith(".pdf"):
            found[name] = os.stat(os.path.join(folder, name)).st_mtime
    return found


def cups(server, *command):
    env = dict(os.environ, CUPS_SERVER=server)
    return subprocess.run(list(command), env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                          timeout=30)


def stop_queue(server, queue, error):
    done = cups(server, "cupsdisable", "-r", "out of paper", queue)
    if done.returncode != 0:
        raise error("cupsdisable %s failed: %s" % (queue, done.stderr.strip()))


def held_jobs(server, queue):
    """Jobs CUPS still holds for queue (not completed)."""
    done = cups(server, "lpstat", "-o", queue)
    return len([line for line in done.stdout.splitlines() if line.strip()])


def _ticket_delay(agent, service, healthy, job_id, make_job, error, held=0):
    """Posts one job; seconds from its first listing to its ticket on HEALTHY, and extra tickets.

    held: earlier jobs still listed before it."""
    limit = LIMIT_BASE_S + LIMIT_PER_HELD_S * held
    before = _tickets(healthy)
    seen = len(agent.lines)
    service.add_jobs([make_job(job_id)])
    marker = '"id":%d,' % job_id
    _, listed = agent.wait_line(lambda line: line.startswith("RespText:") and marker in line,
                                POLL_MS / 1000.0 + limit, seen)
    end = time.monotonic() + limit
    while True:
        new = {name: t for name, t in _tickets(healthy).items() if name not in before}
        if new:
            return min(new.values()) - listed, len(new) - 1
        if time.monotonic() > end or not agent.alive():
            raise error("no ticket of job %d on %s within %d s of its listing" % (job_id, HEALTHY, limit))
        time.sleep(0.01)


def measure(agent, service, cups_folder, baseline_ids, ids, make_job, error):
    """Listing -> HEALTHY ticket delays (s): baseline_ids with both queues up, then ids with STOPPED disabled."""
    server = os.path.join(cups_folder, "cups.sock")
    healthy = os.path.join(cups_folder, "out", HEALTHY)
    agent.wait_line(lambda line: line.startswith("RespText:"), 15)
    baseline = [_ticket_delay(agent, service, healthy, i, make_job, error)[0] for i in baseline_ids]
    stop_queue(server, STOPPED, error)
    stopped = os.path.join(cups_folder, "out", STOPPED)
    stopped_out = len(_tickets(stopped))
    delays, extra = [], 0
    for held, job_id in enumerate(ids):
        delay, more = _ticket_delay(agent, service, healthy, job_id, make_job, error, held)
        delays.append(delay)
        extra += more
    result = {"baseline": baseline, "delays": delays, "extra_healthy": extra,
              "stopped_out": len(_tickets(stopped)) - stopped_out, "stopped_held": held_jobs(server, STOPPED),
              "confirmed": len(set(ids) & set(service.state()["confirmedIds"]))}

    # Paper is back: every job comes out once on STOPPED and is confirmed.
    healthy_before = len(_tickets(healthy))
    done = cups(server, "cupsenable", STOPPED)
    if done.returncode != 0:
        raise error("cupsenable %s failed: %s" % (STOPPED, done.stderr.strip()))
    enabled = time.monotonic()
    while not set(ids) <= set(service.state()["confirmedIds"]):
        if time.monotonic() - enabled > LIMIT_BASE_S + LIMIT_PER_HELD_S * len(ids) or not agent.alive():
            raise error("not every job confirmed within %d s of enabling %s"
                        % (LIMIT_BASE_S + LIMIT_PER_HELD_S * len(ids), STOPPED))
        time.sleep(0.1)
    result["resumed_s"] = time.monotonic() - enabled
    time.sleep(POLL_MS / 1000.0 * 3)  # a few more listings: nothing more may come out
    state = service.state()
    result["resumed_out"] = len(_tickets(stopped)) - stopped_out
    result["resumed_healthy"] = len(_tickets(healthy)) - healthy_before
    result["confirmations"] = sum(1 for i in state["confirmedIds"] if i in set(ids))
    return result


def row(r):
    d, b = r["delays"], r["baseline"]
    limit = max(b) + SLACK_S
    growth = (d[-1] - d[0]) / (len(d) - 1) if len(d) > 1 else 0.0
    result = ("median %.1f s, max %.1f s (min %.1f; n=%d; in posting order: %s, so %.1f s more for each "
              "earlier job still listed); with both queues up: median %.1f s, "
              "max %.1f s (n=%d); %d more %s tickets; %s held %d jobs for %d and printed %d meanwhile; "
              "%d of them confirmed; once %s was enabled: all confirmed within %.1f s, %d tickets on %s and %d "
              "more on %s for the %d jobs, %d confirmations"
              % (statistics.median(d), max(d), min(d), len(d), " ".join("%.1f" % x for x in d), growth,
                 statistics.median(b), max(b), len(b), r["extra_healthy"], HEALTHY, STOPPED, r["stopped_held"],
                 len(d), r["stopped_out"], r["confirmed"], STOPPED, r["resumed_s"], r["resumed_out"], STOPPED,
                 r["resumed_healthy"], HEALTHY, len(d), r["confirmations"]))
    return ("Listing (first \"RespText:\" naming the job) to its ticket on %s with %s stopped (cupsdisable), "
            "both routed, private CUPS scheduler, one job at a time (poll interval %d ms)"
            % (HEALTHY, STOPPED, POLL_MS), result,
            "<= %.1f s (as with both queues up: the %.0f s pause and the usual reply-to-print, +%.1f s); "
            "once enabled, each job once on %s" % (limit, PAUSE_S, SLACK_S, STOPPED),
            max(d) <= limit and r["resumed_out"] == len(d) and not r["resumed_healthy"] and not r["extra_healthy"])
