// How a managed wrapper reaches the library: P/Invoke of the flat interface, with delegates as the
// read functions of a stream and of a file, a UTF-16 buffer, and an exception caught in a callback.
// Exits with 0 when every step gives what it should.
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

static class PInvoke {
  const string Library = "Quexon.Native64";
  const int Ok = 1;
  const int CallbackFailed = 4006;
  const int ImplicitLittleEndian = 100;
  const uint PatientName = 0x00100010;

  [UnmanagedFunctionPointer(CallingConvention.Winapi)]
  delegate int StreamReadFn(int msgID, IntPtr userInfo, int isFirst, ref uint size,
                            ref IntPtr data, ref int isLast);

  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Library_Initialization(IntPtr config, IntPtr dictionary, IntPtr reserved);
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Library_Release();
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Open_Empty_Message(out int msgID);
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Free_Message(ref int msgID);
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Stream_To_Message(int msgID, uint startTag, uint stopTag, int syntax,
                                         out uint errorTag, IntPtr userInfo, StreamReadFn read);
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Get_Value_To_String(int msgID, uint tag, UIntPtr size, StringBuilder value);
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern IntPtr QX_Error_Message(int status);

  [UnmanagedFunctionPointer(CallingConvention.Winapi)]
  delegate int FileReadFn(IntPtr fileName, IntPtr userInfo, ref int size, ref IntPtr data,
                          int isFirst, ref int isLast);

  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Register_Application(out int applicationID, string title);
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Create_Empty_File(out int fileID, string fileName);
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Free_File(ref int fileID);
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Open_File(int applicationID, int fileID, IntPtr userInfo, FileReadFn read);
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Enable_Unicode_Conversion(int enable);
  // Without CharSet.Unicode the char[] would be marshalled as ANSI, a byte a character.
  [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode)]
  static extern int QX_Get_Value_To_UnicodeString(int msgID, uint tag, uint capacity,
                                                  out uint length, [Out] char[] text);

  // A Part 10 file: preamble, "DICM", the transfer syntax of the meta group and (0010,0010) PN
  // "DOE^JOHN", all in explicit VR little endian.
  static byte[] Part10File() {
    var bytes = new MemoryStream();
    bytes.Write(new byte[128], 0, 128);
    bytes.Write(Encoding.ASCII.GetBytes("DICM"), 0, 4);
    byte[] syntax = {0x02, 0x00, 0x10, 0x00, (byte)'U', (byte)'I', 20, 0};
    bytes.Write(syntax, 0, syntax.Length);
    bytes.Write(Encoding.ASCII.GetBytes("1.2.840.10008.1.2.1\0"), 0, 20);
    byte[] name = {0x10, 0x00, 0x10, 0x00, (byte)'P', (byte)'N', 8, 0};
    bytes.Write(name, 0, name.Length);
    bytes.Write(Encoding.ASCII.GetBytes("DOE^JOHN"), 0, 8);
    return bytes.ToArray();
  }

  static FileStream stream;
  static readonly byte[] block = new byte[32768];
  static GCHandle pinnedBlock;

  // No exception may leave a delegate that the library calls: it answers a failure instead.
  static int ReadFile(IntPtr fileName, IntPtr userInfo, ref int size, ref IntPtr data,
                      int isFirst, ref int isLast) {
    try {
      if (isFirst != 0) stream = File.OpenRead(Marshal.PtrToStringAnsi(fileName));
      size = stream.Read(block, 0, block.Length);
      data = pinnedBlock.AddrOfPinnedObject();
      isLast = stream.Position == stream.Length ? 1 : 0;
      return Ok;
    } catch (Exception) {
      return CallbackFailed;
    }
  }

  // Reads the file through the delegate and answers the status; the name goes to *name.
  static int ReadPart10(int application, string fileName, FileReadFn read, out string name) {
    name = null;
    int file;
    Check(QX_Create_Empty_File(out file, fileName), "create file");
    int status = QX_Open_File(application, file, IntPtr.Zero, read);
    if (stream != null) stream.Dispose();
    stream = null;
    if (status == Ok) {
      var text = new char[64];
      uint length;
      Check(QX_Get_Value_To_UnicodeString(file, PatientName, (uint)text.Length, out length, text),
            "read as UTF-16");
      name = new string(text, 0, (int)length);
    }
    Check(QX_Free_File(ref file), "free file");
    return status;
  }

  // (0010,0010) PN "DOE^JOHN" in implicit VR little endian, handed over in two blocks.
  static readonly byte[][] Blocks = {
    new byte[] {0x10, 0x00, 0x10, 0x00, 0x08, 0x00},
    new byte[] {0x00, 0x00, (byte)'D', (byte)'O', (byte)'E', (byte)'^', (byte)'J', (byte)'O',
                (byte)'H', (byte)'N'},
  };
  static int next;
  static int calls;
  static GCHandle pinned;

  static int Read(int msgID, IntPtr userInfo, int isFirst, ref uint size, ref IntPtr data,
                  ref int isLast) {
    ++calls;
    if (isFirst != 0) next = 0;
    if (pinned.IsAllocated) pinned.Free();
    pinned = GCHandle.Alloc(Blocks[next], GCHandleType.Pinned);
    data = pinned.AddrOfPinnedObject();
    size = (uint)Blocks[next].Length;
    isLast = ++next == Blocks.Length ? 1 : 0;
    return Ok;
  }

  static void Check(int status, string step) {
    if (status == Ok) return;
    Console.Error.WriteLine("{0}: {1} ({2})", step, status,
                            Marshal.PtrToStringAnsi(QX_Error_Message(status)));
    Environment.Exit(1);
  }

  static int Main() {
    Check(QX_Library_Initialization(IntPtr.Zero, IntPtr.Zero, IntPtr.Zero), "initialization");
    int id;
    Check(QX_Open_Empty_Message(out id), "open");
    StreamReadFn read = Read;  // held here, so that it outlives the call
    uint errorTag;
    Check(QX_Stream_To_Message(id, 0, uint.MaxValue, ImplicitLittleEndian, out errorTag,
                               IntPtr.Zero, read), "decode");
    var name = new StringBuilder(64);
    Check(QX_Get_Value_To_String(id, PatientName, (UIntPtr)name.Capacity, name), "read");
    Check(QX_Free_Message(ref id), "free");

    Check(QX_Enable_Unicode_Conversion(1), "Unicode");
    int application;
    Check(QX_Register_Application(out application, "PINVOKE"), "register");
    File.WriteAllBytes("pinvoke.dcm", Part10File());
    pinnedBlock = GCHandle.Alloc(block, GCHandleType.Pinned);
    FileReadFn readFile = ReadFile;  // held here, so that it outlives the calls
    string fromFile;
    Check(ReadPart10(application, "pinvoke.dcm", readFile, out fromFile), "read file");
    string none;
    int missing = ReadPart10(application, "missing.dcm", readFile, out none);
    Check(QX_Library_Release(), "release");
    GC.KeepAlive(read);
    GC.KeepAlive(readFile);
    pinnedBlock.Free();
    if (pinned.IsAllocated) pinned.Free();
    if (name.ToString() != "DOE^JOHN" || calls != Blocks.Length || id != -1) {
      Console.Error.WriteLine("read {0} in {1} calls, id {2}", name, calls, id);
      return 1;
    }
    if (fromFile != "DOE^JOHN" || missing != CallbackFailed) {
      Console.Error.WriteLine("read {0} from the file, and {1} for a missing one", fromFile,
                              missing);
      return 1;
    }
    Console.WriteLine("A C# program read {0} through a stream delegate in {1} blocks, and {2} " +
                      "from a file as UTF-16", name, calls, fromFile);
    return 0;
  }
}
