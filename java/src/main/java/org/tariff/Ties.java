package org.tariff;

/**
 * How a charge exactly halfway between two two-decimal results, such as
 * 0.125 or 1431629.125, is written. Only exact ties are written
 * differently. Which C run-time library writes which is told once, in the
 * C interface's header {@code tariff.h}; every interface names the rules
 * {@code "even"} and {@code "away"}.
 */
public enum Ties {
    /**
     * The even last digit: 0.125 writes 0.12. What a conforming C library's
     * {@code printf("%.2f")} writes, and what {@code tariff} writes.
     */
    EVEN("even"),
    /**
     * The larger magnitude: 0.125 writes 0.13, -0.125 writes -0.13. What
     * older Microsoft C run-time libraries write.
     */
    AWAY("away");

    private final String name;

    Ties(String name) {
        this.name = name;
    }

    /**
     * The rule of a name as every interface of tariff spells it, for
     * configuration files and command lines: {@code "even"} or
     * {@code "away"}, exactly (no other case, no blanks).
     *
     * @param name the rule's name
     * @return the rule
     * @throws NullPointerException if name is null
     * @throws IllegalArgumentException for any other text, which the message quotes
     */
    public static Ties named(String name) {
        if (name == null) throw new NullPointerException("name");
        for (final Ties rule : values()) {
            if (rule.name.equals(name)) return rule;
        }
        throw new IllegalArgumentException("no tie rule is named \"" + name + "\": the rules are \"even\" and \"away\"");
    }

    /**
     * The rule's name as {@link #named} reads it: {@code "even"} or {@code "away"}.
     *
     * @return the name
     */
    @Override
    public String toString() {
        return name;
    }
}
