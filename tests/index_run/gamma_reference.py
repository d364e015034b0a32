#!/usr/bin/env python3
"""Reference values for the SPI's incomplete gamma function and index, at 80 significant digits.

Prints the table kept in spi_test.cpp. Standard library only (decimal, fractions), and no code
shared with the calculator:

  P(a, y) = y^a e^-y / Gamma(a + 1) * sum_{n>=0} y^n / ((a+1)(a+2)...(a+n))   all terms positive
  ln Gamma(a) from 20 terms of the Stirling series at a + N >= 200 (the rest below 1e-75), carried
      down by ln Gamma(a) = ln Gamma(a + N) - ln(a (a+1) ... (a+N-1)), Bernoulli numbers from
      their recurrence
  Phi(z) = 1/2 + phi(z) * sum_{n>=0} z^(2n+1) / (1*3*...*(2n+1))             all terms of one sign
  Phi^-1(p) by Newton's method on Phi(z) = p

Each (a, y) pair is a pair of doubles, printed as the shortest decimal that reads back as the same
double (Python's repr), so the C++ test evaluates exactly these arguments.
"""

from decimal import Decimal, getcontext
from fractions import Fraction
from statistics import NormalDist

getcontext().prec = 80
D = Decimal


def bernoulli(count):
    """B_0 .. B_count as fractions (B_1 = -1/2)."""
    b = [Fraction(1)]
    for m in range(1, count + 1):
        s = Fraction(0)
        binom = Fraction(1)  # C(m+1, k)
        for k in range(m):
            s += binom * b[k]
            binom = binom * (m + 1 - k) / (k + 1)
        b.append(-s / (m + 1))
    return b


BERNOULLI = bernoulli(40)


def arctan_inverse(x):
    """arctan(1/x) for a whole x > 1."""
    x = D(x)
    x2 = x * x
    power = 1 / x
    total = power
    n = 1
    while True:
        power /= -x2
        term = power / (2 * n + 1)
        if abs(term) < D(10) ** -(getcontext().prec + 5):
            return total
        total += term
        n += 1


PI = 16 * arctan_inverse(5) - 4 * arctan_inverse(239)
LN_2PI = (2 * PI).ln()


def ln_gamma(a):
    shift = 0
    product = D(1)
    while a + shift < 200:
        product *= a + shift
        shift += 1
    x = a + shift
    s = (x - D("0.5")) * x.ln() - x + LN_2PI / 2
    for k in range(1, 21):
        b = BERNOULLI[2 * k]
        s += D(b.numerator) / D(b.denominator) / (2 * k * (2 * k - 1) * x ** (2 * k - 1))
    return s - product.ln()


def lower_gamma(a, y):
    """P(a, y) by its series."""
    term = D(1)
    total = D(1)
    n = 0
    eps = D(10) ** -(getcontext().prec + 2)
    while True:
        n += 1
        term = term * y / (a + n)
        total += term
        if a + n > y and term < total * eps:
            break
    return (a * y.ln() - y - ln_gamma(a + 1)).exp() * total


def normal_cdf(z):
    phi = (-z * z / 2).exp() / (2 * PI).sqrt()
    term = z
    total = z
    n = 0
    eps = D(10) ** -(getcontext().prec + 2)
    while True:
        n += 1
        term = term * z * z / (2 * n + 1)
        total += term
        if abs(term) < abs(total) * eps:
            break
    return D("0.5") + phi * total


def normal_quantile(p):
    z = D(NormalDist().inv_cdf(float(p)))
    for _ in range(100):
        phi = (-z * z / 2).exp() / (2 * PI).sqrt()
        step = (normal_cdf(z) - p) / phi
        z -= step
        if abs(step) < D(10) ** -60:
            break
    return z


def g20(x):
    """x to 20 significant digits as a C++ literal."""
    mantissa, exponent = "{:.19e}".format(x).split("e")
    return mantissa if int(exponent) == 0 else "{}e{}".format(mantissa, int(exponent))


# Shapes from the exponential's neighbourhood to the hand-over to Wilson-Hilferty, and points near
# the mean (y = a and y = a + 1, where the series gives way to the continued fraction) and out in
# both tails: for each z, the y that Wilson-Hilferty puts at index z, as a double.
SHAPES = [1.0, 2.75, 9.5, 31.25, 480.3, 7654.321, 98765.4321, 123456.789, 555555.5, 1e6]
ZS = [-6.0, -3.0, -1.7, -0.4, 0.9, 2.2, 3.05, 6.0]


def points(a):
    ys = set()
    for z in ZS:
        root = 1 - 1 / (9 * a) + z / (3 * a ** 0.5)
        if root > 0:
            ys.add(float("{:.12g}".format(a * root ** 3)))
    ys.add(a)
    ys.add(a + 1)
    return sorted(ys)


def main():
    for a in SHAPES:
        for y in points(a):
            p = lower_gamma(D(a), D(y))
            q = 1 - p
            tail = "true" if p <= q else "false"
            small = p if p <= q else q
            z = normal_quantile(p)
            print("    {{{!r}, {!r}, {}, {}, {}}},".format(a, y, tail, g20(small), g20(z)))


if __name__ == "__main__":
    main()
