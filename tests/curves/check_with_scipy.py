#!/usr/bin/python3
"""Fits light curves with kelvor-export --curves and the same points with
SciPy's curve_fit, and requires every parameter, derived figure and standard
error to agree. Exit status 0 when they do, 1 when they do not, 77 (skipped)
without SciPy.

Usage: check_with_scipy.py KELVOR_EXPORT
"""
import csv
import math
import os
import random
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from scipy.optimize import curve_fit
except ImportError:
    print("SciPy (python3-scipy) is missing: the fits are not checked")
    sys.exit(77)

# Agreement asked of the parameters and derived figures, relative; the
# standard errors, computed from the same Jacobian, get a little more room.
TOLERANCE = 0.005
SE_TOLERANCE = 0.01
ABSORPTANCE = 0.84
FM_PRIME = 40000  # a large Fm' makes the rETR of the whole-number F fine-grained
LIGHTS = [0, 20, 45, 80, 130, 200, 300, 450, 650, 900, 1200]


def jassby_platt(e, alpha, pmax):
    return pmax * np.tanh(alpha * e / pmax)


def platt(e, alpha, beta, ps):
    return ps * (1 - np.exp(-alpha * e / ps)) * np.exp(-beta * e / ps)


def eilers_peeters(e, a, b, c):
    return e / (a * e * e + b * e + c)


# The curves: which model makes the rETR, its parameters, the noise (rETR units).
CURVES = [
    (jassby_platt, (0.32, 110.0), 0.0),
    (jassby_platt, (0.25, 80.0), 2.5),
    (platt, (0.36, 0.06, 170.0), 0.0),
    (platt, (0.30, 0.12, 200.0), 3.0),
    (eilers_peeters, (1.6e-5, -0.0045, 3.2), 0.0),
    (eilers_peeters, (2.5e-5, -0.004, 4.0), 2.0),
]


def yield_counts(par, etr):
    """F and Fm' of a dataset whose rETR is about `etr`."""
    if par == 0:
        return 8000, FM_PRIME
    y = min(max(etr / (par * 0.5 * ABSORPTANCE), 0.0), 1.0)
    return int(round(FM_PRIME * (1 - y))), FM_PRIME


def relative_etr(f, fm, par):
    return (fm - f) / fm * par * 0.5 * ABSORPTANCE


def write_data_file(path, curves):
    rng = random.Random(1976)
    lines = []
    number = 0
    start = 14 * 3600

    def moment(seconds):
        return "2021-06-23;%02d:%02d:%02d.000" % (seconds // 3600, seconds // 60 % 60, seconds % 60)

    header = moment(start)
    lines.append(header + ";V;TQ1179;Tessaron (rev 1179) data file")
    lines.append(header + ';D;1;c0e0;Device: SOLA-KORA;"";')
    lines.append(header + ';SCHS;"Chart start"')
    points = []
    for index, (model, parameters, noise) in enumerate(curves):
        seconds = start + index * 600
        curve = []
        for par in LIGHTS:
            etr = float(model(np.float64(par), *parameters)) + rng.gauss(0, noise)
            f, fm = yield_counts(par, etr)
            number += 1
            lines.append(moment(seconds) + ";F;%d;1;A;%d;%d;%d;-;-;21.0;0.84;-" % (number, f, fm, par))
            curve.append((par, relative_etr(f, fm, par)))
            seconds += 10
        points.append(curve)
    with open(path, "w", newline="") as out:
        out.write("\r\n".join(lines) + "\r\n")
    return points


def initial_slope(e, p):
    return max(pi / ei for ei, pi in zip(e, p) if ei > 0)


def undetermined(values, errors):
    """Whether a parameter of a fit is lost in its standard error."""
    return any(not abs(error) < abs(value) for value, error in zip(values, errors))


def scipy_figures(e, p):
    """Each model's parameters, derived figures and standard errors by
    curve_fit, and the prefixes of the models whose parameters the points do
    not determine."""
    e = np.array(e, dtype=float)
    p = np.array(p, dtype=float)
    slope, highest = initial_slope(e, p), p.max()
    figures = {}
    loose = set()

    jp, cov = curve_fit(jassby_platt, e, p, p0=[slope, highest], maxfev=20000)
    se = np.sqrt(np.diag(cov))
    figures.update(jp_alpha=jp[0], jp_pmax=jp[1], jp_etr_max=jp[1], jp_ek=jp[1] / jp[0],
                   jp_alpha_se=se[0], jp_pmax_se=se[1])

    best = None
    for start in ([slope, slope / 50, highest], [slope, slope / 5, 3 * highest]):
        try:
            fit, cov = curve_fit(platt, e, p, p0=start, maxfev=20000)
        except RuntimeError:
            continue
        rss = float(np.sum((platt(e, *fit) - p) ** 2))
        if fit[1] >= 0 and (best is None or rss < best[2]):
            best = (fit, cov, rss)
    alpha, beta, ps = best[0]
    se = np.sqrt(np.diag(best[1]))
    if undetermined(best[0], se):
        loose.add("platt_")
    etr_max = ps * alpha / (alpha + beta) * (beta / (alpha + beta)) ** (beta / alpha)
    figures.update(platt_alpha=alpha, platt_beta=beta, platt_ps=ps, platt_etr_max=etr_max,
                   platt_ek=etr_max / alpha, platt_alpha_se=se[0], platt_beta_se=se[1],
                   platt_ps_se=se[2])

    a0 = (1 / slope) / (2 * e.max()) ** 2
    ep, cov = curve_fit(eilers_peeters, e, p, p0=[a0, 1 / highest - 2 * math.sqrt(a0 / slope),
                                                  1 / slope], maxfev=20000)
    a, b, c = ep
    se = np.sqrt(np.diag(cov))
    etr_max = 1 / (b + 2 * math.sqrt(a * c))
    figures.update(ep_a=a, ep_b=b, ep_c=c, ep_alpha=1 / c, ep_etr_max=etr_max,
                   ep_eopt=math.sqrt(c / a), ep_ek=etr_max * c, ep_a_se=se[0], ep_b_se=se[1],
                   ep_c_se=se[2])
    for prefix, values, errors in (("jp_", jp, [figures["jp_alpha_se"], figures["jp_pmax_se"]]),
                                   ("ep_", ep, se)):
        if undetermined(values, errors):
            loose.add(prefix)
    return figures, loose


def main():
    export = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        data = os.path.join(work, "curves.kora")
        table = os.path.join(work, "curves.csv")
        points = write_data_file(data, CURVES)
        run = subprocess.run([export, data, "--curves", table], capture_output=True, text=True)
        if run.returncode != 0:
            print("kelvor-export exited with %d: %s" % (run.returncode, run.stderr))
            return 1
        with open(table, newline="") as rows:
            curves = list(csv.DictReader(rows))
    if len(curves) != len(points):
        print("kelvor-export found %d curves, not %d" % (len(curves), len(points)))
        return 1
    for number, (row, curve) in enumerate(zip(curves, points), 1):
        expected, loose = scipy_figures([par for par, _ in curve], [etr for _, etr in curve])
        for prefix in ("jp_", "platt_", "ep_"):
            # kelvor may refuse a fit only where SciPy's parameters are lost
            # in their errors too.
            problem = row[prefix + "problem"]
            if problem and prefix not in loose:
                failures.append("curve %d: %sproblem %s" % (number, prefix, problem))
            print("curve %d %-15s kelvor %s, scipy %s" % (
                number, prefix + "fit", problem or "fitted",
                "undetermined" if prefix in loose else "determined"))
        for name, value in expected.items():
            if not row[name]:
                continue  # a refused fit, judged above
            tolerance = SE_TOLERANCE if name.endswith("_se") else TOLERANCE
            # A standard error of an exact curve is noise about 0: compared
            # to the scale of its parameter instead.
            scale = abs(value)
            if name.endswith("_se"):
                scale = max(scale, 1e-7 * abs(expected[name[:-3]]))
            difference = abs(float(row[name]) - value)
            verdict = "ok" if difference <= tolerance * scale else "DIFFERS"
            print("curve %d %-15s kelvor %-12s scipy %-12.6g %s" % (number, name, row[name], value, verdict))
            if verdict != "ok":
                failures.append("curve %d: %s is %s, SciPy %.6g" % (number, name, row[name], value))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
