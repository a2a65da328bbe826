/**
 * The exact charge of a job by the fixed tariff, in pure Java:
 * {@link org.tariff.Tariff} prices jobs and writes their texts,
 * {@link org.tariff.Ties} names the rules for two-decimal ties.
 */
package org.tariff;
