// Stands in for the installation wizard of the example kit: prints the runtime setting
// that the properties file passed, every argument and the working directory, then exits
// with the code asked for by "-exitcode N" (0 without it).
public final class ExampleWizard {
  private ExampleWizard() {}

  public static void main(String[] args) {
    System.out.println("Example wizard, kit version " + System.getProperty("kit.version", "(not set)"));
    int code = 0;
    for (int i = 0; i < args.length; ++i) {
      System.out.println("arg[" + (i + 1) + "]=" + args[i]);
      if (args[i].equals("-exitcode") && i + 1 < args.length) {
        try {
          code = Integer.parseInt(args[i + 1].trim());
        } catch (NumberFormatException e) {
          System.out.println("not a number: " + args[i + 1]);
          code = 2;
        }
      }
    }
    System.out.println("cwd=" + System.getProperty("user.dir"));
    System.out.flush();
    System.exit(code);
  }
}
